// Tiled-grid effects: each update rewrites the tiles of the target's SGTiledGrid3D from their rest quads.
// Random effects draw from the C library's generator (rand/srand), as the rest of the engine does.
#pragma once

#include <vector>

#include "SGGridAction.h"

namespace sg2d {

// Each tile shaken by up to ±range in x and y (and z), anew on every update.
class SGShakyTiles3D : public SGTiledGrid3DAction {
public:
    using SGTiledGrid3DAction::initWithDuration;
    static SGShakyTiles3D* create(float duration, const SGSize& gridSize, int range, bool shakeZ);
    bool initWithDuration(float duration, const SGSize& gridSize, int range, bool shakeZ);
    SGObject* copyWithZone(SGZone* zone) override;
    void update(float t) override;

protected:
    int m_randrange = 0;
    bool m_shakeZ = false;
};

// The tiles thrown apart once, at the first update; later updates leave them there.
class SGShatteredTiles3D : public SGTiledGrid3DAction {
public:
    using SGTiledGrid3DAction::initWithDuration;
    static SGShatteredTiles3D* create(float duration, const SGSize& gridSize, int range, bool shatterZ);
    bool initWithDuration(float duration, const SGSize& gridSize, int range, bool shatterZ);
    SGObject* copyWithZone(SGZone* zone) override;
    void update(float t) override;

protected:
    int m_randrange = 0;
    bool m_once = false;
    bool m_shatterZ = false;
};

struct SGShuffleTile {
    SGPoint position;
    SGPoint startPosition;
    SGSize delta;
};

// Every tile slides to the cell of a shuffled order.
class SGShuffleTiles : public SGTiledGrid3DAction {
public:
    using SGTiledGrid3DAction::initWithDuration;
    static SGShuffleTiles* create(float duration, const SGSize& gridSize, int seed);
    bool initWithDuration(float duration, const SGSize& gridSize, int seed);
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void update(float t) override;

    // Shuffles from the last entry down with rand(); an empty array is left alone.
    void shuffle(unsigned int* array, unsigned int count);
    const std::vector<unsigned int>& tileOrder() const { return m_tilesOrder; }

protected:
    void placeTile(const SGPoint& position, const SGShuffleTile& tile);

    int m_seed = -1;
    unsigned int m_tilesCount = 0;
    std::vector<unsigned int> m_tilesOrder;
    std::vector<SGShuffleTile> m_tiles;
};

// Tiles shrink towards their centres along a diagonal from the bottom-left towards the top-right.
class SGFadeOutTRTiles : public SGTiledGrid3DAction {
public:
    static SGFadeOutTRTiles* create(float duration, const SGSize& gridSize);
    SGObject* copyWithZone(SGZone* zone) override;
    void update(float t) override;

    // 0 hides the tile, below 1 shrinks it by that much, 1 and above shows it whole.
    virtual float testFunc(const SGSize& position, float t);
    virtual void transformTile(const SGPoint& position, float distance);
    void turnOnTile(const SGPoint& position);
    void turnOffTile(const SGPoint& position);
};

// The same sweep from the top-right towards the bottom-left.
class SGFadeOutBLTiles : public SGFadeOutTRTiles {
public:
    static SGFadeOutBLTiles* create(float duration, const SGSize& gridSize);
    SGObject* copyWithZone(SGZone* zone) override;
    float testFunc(const SGSize& position, float t) override;
};

// Rows shrink vertically from the bottom up.
class SGFadeOutUpTiles : public SGFadeOutTRTiles {
public:
    static SGFadeOutUpTiles* create(float duration, const SGSize& gridSize);
    SGObject* copyWithZone(SGZone* zone) override;
    float testFunc(const SGSize& position, float t) override;
    void transformTile(const SGPoint& position, float distance) override;
};

// Rows shrink vertically from the top down.
class SGFadeOutDownTiles : public SGFadeOutUpTiles {
public:
    static SGFadeOutDownTiles* create(float duration, const SGSize& gridSize);
    SGObject* copyWithZone(SGZone* zone) override;
    float testFunc(const SGSize& position, float t) override;
};

// Tiles go off one by one in a shuffled order.
class SGTurnOffTiles : public SGTiledGrid3DAction {
public:
    using SGTiledGrid3DAction::initWithDuration;
    static SGTurnOffTiles* create(float duration, const SGSize& gridSize);
    static SGTurnOffTiles* create(float duration, const SGSize& gridSize, int seed);
    bool initWithDuration(float duration, const SGSize& gridSize, int seed);
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void update(float t) override;

    void shuffle(unsigned int* array, unsigned int count);
    void turnOnTile(const SGPoint& position);
    void turnOffTile(const SGPoint& position);
    const std::vector<unsigned int>& tileOrder() const { return m_tilesOrder; }

protected:
    int m_seed = 0;
    unsigned int m_tilesCount = 0;
    std::vector<unsigned int> m_tilesOrder;
};

// Tiles rise and fall in z as waves running across the grid.
class SGWavesTiles3D : public SGTiledGrid3DAction {
public:
    using SGTiledGrid3DAction::initWithDuration;
    static SGWavesTiles3D* create(float duration, const SGSize& gridSize, unsigned int waves, float amplitude);
    bool initWithDuration(float duration, const SGSize& gridSize, unsigned int waves, float amplitude);
    SGObject* copyWithZone(SGZone* zone) override;
    void update(float t) override;
    float getAmplitude() const { return m_amplitude; }
    float getEffectAmplitudeRate() const { return m_amplitudeRate; }

protected:
    unsigned int m_waves = 0;
    float m_amplitude = 0.f;
    float m_amplitudeRate = 1.f;
};

// Tiles jump in z, neighbours in opposite phase.
class SGJumpTiles3D : public SGTiledGrid3DAction {
public:
    using SGTiledGrid3DAction::initWithDuration;
    static SGJumpTiles3D* create(float duration, const SGSize& gridSize, unsigned int jumps, float amplitude);
    bool initWithDuration(float duration, const SGSize& gridSize, unsigned int jumps, float amplitude);
    SGObject* copyWithZone(SGZone* zone) override;
    void update(float t) override;

protected:
    unsigned int m_jumps = 0;
    float m_amplitude = 0.f;
    float m_amplitudeRate = 1.f;
};

// Rows slide out of the window sideways, even rows to the left, odd rows to the right.
class SGSplitRows : public SGTiledGrid3DAction {
public:
    using SGTiledGrid3DAction::initWithDuration;
    static SGSplitRows* create(float duration, unsigned int rows);
    bool initWithDuration(float duration, unsigned int rows);
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void update(float t) override;

protected:
    unsigned int m_rows = 0;
    SGSize m_winSize;
};

// Columns slide out of the window, even columns down, odd columns up.
class SGSplitCols : public SGTiledGrid3DAction {
public:
    using SGTiledGrid3DAction::initWithDuration;
    static SGSplitCols* create(float duration, unsigned int columns);
    bool initWithDuration(float duration, unsigned int columns);
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void update(float t) override;

protected:
    unsigned int m_columns = 0;
    SGSize m_winSize;
};

}  // namespace sg2d
