// The director's statistics: frame rate, seconds per frame and draw calls as three character-atlas labels
// over the built-in glyph image.
#pragma once

#include "SGDirector.h"

namespace sg2d {

class SGLabelAtlas;

inline constexpr const char* kSGFPSImagesKey = "sg_fps_images";

class SGLabelAtlasStatsDisplay : public SGDirectorStatsDisplay {
public:
    ~SGLabelAtlasStatsDisplay() override;
    bool create() override;
    void setTexts(const char* fps, const char* spf, const char* draws) override;
    void draw() override;

    SGLabelAtlas* fpsLabel() const { return m_fps; }
    SGLabelAtlas* spfLabel() const { return m_spf; }
    SGLabelAtlas* drawsLabel() const { return m_draws; }

private:
    void releaseLabels();

    SGLabelAtlas* m_fps = nullptr;
    SGLabelAtlas* m_spf = nullptr;
    SGLabelAtlas* m_draws = nullptr;
};

}  // namespace sg2d
