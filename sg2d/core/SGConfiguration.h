// Run-time facts and settings: engine version, GPU limits and extensions, values from a configuration file.
#pragma once

#include <string>

#include "SGObject.h"
#include "sgMacros.h"

namespace sg2d {

class SGDictionary;

class SGConfiguration : public SGObject {
public:
    static SGConfiguration* sharedConfiguration();
    static void purgeConfiguration();

    ~SGConfiguration() override;

    bool init();
    // Reads the GPU limits and extensions of the current GL context. Needs a current context.
    void gatherGPUInfo();
    // The value dictionary as text (nothing is written anywhere).
    std::string dumpInfo() const;
    bool checkForGLExtension(const std::string& name) const;

    int getMaxTextureSize() const { return m_maxTextureSize; }
    int getMaxTextureUnits() const { return m_maxTextureUnits; }
    int getMaxSamplesAllowed() const { return m_maxSamplesAllowed; }
    bool supportsNPOT() const { return m_supportsNPOT; }
    bool supportsPVRTC() const { return m_supportsPVRTC; }
    bool supportsBGRA8888() const { return m_supportsBGRA8888; }
    bool supportsDiscardFramebuffer() const { return m_supportsDiscardFramebuffer; }
    bool supportsShareableVAO() const { return m_supportsShareableVAO; }

    const char* getCString(const char* key, const char* defaultValue = nullptr) const;
    bool getBool(const char* key, bool defaultValue = false) const;
    double getNumber(const char* key, double defaultValue = 0.0) const;
    SGObject* getObject(const char* key) const;
    void setObject(const char* key, SGObject* value);

    // Adds the "data" entries of a format-1 configuration file that are not set yet; then the director
    // re-reads its defaults. A file that cannot be read or has another format changes nothing.
    void loadConfigFile(const char* path);
    // The same for an already parsed property list; false when its form is not accepted.
    bool loadConfigDictionary(SGDictionary* dict);

    // The version text stored under "sg2d.version".
    static const char* engineVersion();

private:
    SGConfiguration() = default;

    int m_maxTextureSize = 0;
    bool m_supportsPVRTC = false;
    bool m_supportsNPOT = false;
    bool m_supportsBGRA8888 = false;
    bool m_supportsDiscardFramebuffer = false;
    bool m_supportsShareableVAO = false;
    int m_maxSamplesAllowed = 0;
    int m_maxTextureUnits = 0;
    std::string m_glExtensions;  // copied: GL's string dies with its context
    bool m_haveExtensions = false;
    SGDictionary* m_valueDict = nullptr;
};

}  // namespace sg2d
