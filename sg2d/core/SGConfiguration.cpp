/*
 * Keeps the engine's run-time settings in one dictionary behind a singleton that is created
 * lazily. init seeds the engine keys. gatherGPUInfo needs a current GL context; it fills the limit
 * and extension fields and mirrors each one into the dictionary. loadConfigFile and
 * loadConfigDictionary merge file entries without overwriting keys that are already set, then make
 * the director re-read its defaults. The typed getters convert whatever object is stored and fall
 * back to the caller's default. After purgeConfiguration, the next sharedConfiguration builds a
 * fresh instance, so values loaded earlier are gone.
 */
#include "SGConfiguration.h"

#include <GLES2/gl2.h>

#include "SGDataVisitor.h"
#include "SGDictionary.h"
#include "SGDirector.h"
#include "SGString.h"
#include "SGValues.h"

namespace sg2d {

namespace {
SGConfiguration* s_sharedConfiguration = nullptr;
constexpr GLenum kGLMaxSamplesApple = 0x8D57;
}  // namespace

const char* SGConfiguration::engineVersion() {
    return "sg2d 1.0 (corvane)";
}

// The result of init is not checked. The instance keeps the reference it was created with, and
// that reference is what purgeConfiguration later gives up.
SGConfiguration* SGConfiguration::sharedConfiguration() {
    if (s_sharedConfiguration == nullptr) {
        s_sharedConfiguration = new SGConfiguration();
        s_sharedConfiguration->init();
    }
    return s_sharedConfiguration;
}

void SGConfiguration::purgeConfiguration() {
    SG_SAFE_RELEASE_NULL(s_sharedConfiguration);
}

SGConfiguration::~SGConfiguration() {
    SG_SAFE_RELEASE(m_valueDict);
}

// The dictionary is retained here and released in the destructor, so it lives exactly as long as
// the configuration.
bool SGConfiguration::init() {
    m_valueDict = SGDictionary::create();
    m_valueDict->retain();
    m_valueDict->setObject(SGString::create(engineVersion()), "sg2d.version");
    m_valueDict->setObject(SGBool::create(false), "sg2d.compiled_with_profiler");
    m_valueDict->setObject(SGBool::create(true), "sg2d.compiled_with_gl_state_cache");
    return true;
}

void SGConfiguration::gatherGPUInfo() {
    m_valueDict->setObject(SGString::create("ANGLE"), "gl.vendor");
    m_valueDict->setObject(SGString::create("ANGLE"), "gl.renderer");
    m_valueDict->setObject(SGString::create("2.0"), "gl.version");

    // With no context, glGetString gives null. m_haveExtensions then stays false and every
    // checkForGLExtension call answers false.
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    m_haveExtensions = extensions != nullptr;
    m_glExtensions = extensions != nullptr ? extensions : "";

    // value is reset to 0 before each query because a failed glGetIntegerv leaves its output
    // untouched, and the previous limit would otherwise be stored under the next key.
    GLint value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    m_maxTextureSize = value;
    m_valueDict->setObject(SGInteger::create(m_maxTextureSize), "gl.max_texture_size");
    value = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &value);
    m_maxTextureUnits = value;
    m_valueDict->setObject(SGInteger::create(m_maxTextureUnits), "gl.max_texture_units");
    value = 0;
    glGetIntegerv(kGLMaxSamplesApple, &value);
    // A context without that query reports an error and leaves 0; do not let the error leak to later checks.
    while (glGetError() != GL_NO_ERROR) {
    }
    m_maxSamplesAllowed = value;
    m_valueDict->setObject(SGInteger::create(m_maxSamplesAllowed), "gl.max_samples_allowed");

    // Each field and its dictionary entry are set together, so the typed accessors and getBool on
    // the "gl." keys agree.
    m_supportsPVRTC = checkForGLExtension("GL_IMG_texture_compression_pvrtc");
    m_valueDict->setObject(SGBool::create(m_supportsPVRTC), "gl.supports_PVRTC");
    // NPOT support is recorded as true whatever extensions the context lists.
    m_supportsNPOT = true;
    m_valueDict->setObject(SGBool::create(true), "gl.supports_NPOT");
    m_supportsBGRA8888 = checkForGLExtension("GL_IMG_texture_format_BGRA888");
    m_valueDict->setObject(SGBool::create(m_supportsBGRA8888), "gl.supports_BGRA8888");
    m_supportsDiscardFramebuffer = checkForGLExtension("GL_EXT_discard_framebuffer");
    m_valueDict->setObject(SGBool::create(m_supportsDiscardFramebuffer), "gl.supports_discard_framebuffer");
    m_supportsShareableVAO = checkForGLExtension("vertex_array_object");
    m_valueDict->setObject(SGBool::create(m_supportsShareableVAO), "gl.supports_vertex_array_object");
}

std::string SGConfiguration::dumpInfo() const {
    SGPrettyPrinter printer(0);
    m_valueDict->acceptVisitor(printer);
    return printer.getResult();
}

// This is a plain substring search over the extension list. Any extension whose name contains the
// text counts, so a partial name such as "vertex_array_object" is enough to match.
bool SGConfiguration::checkForGLExtension(const std::string& name) const {
    return m_haveExtensions && m_glExtensions.find(name) != std::string::npos;
}

// Only an SGString value is read. A key that holds a number or a bool returns defaultValue, and
// the returned pointer belongs to the stored string.
const char* SGConfiguration::getCString(const char* key, const char* defaultValue) const {
    if (auto* text = dynamic_cast<SGString*>(m_valueDict->objectForKey(key))) return text->getCString();
    return defaultValue;
}

// An SGBool is read directly and a string goes through boolValue. Any other type gives the
// default; for example, an SGInteger 1 under "sg2d.display_fps" reads as false.
bool SGConfiguration::getBool(const char* key, bool defaultValue) const {
    SGObject* value = m_valueDict->objectForKey(key);
    if (value == nullptr) return defaultValue;
    if (auto* b = dynamic_cast<SGBool*>(value)) return b->getValue();
    if (auto* s = dynamic_cast<SGString*>(value)) return s->boolValue();
    return defaultValue;
}

// The types are tried in the order double, integer, string. For example, "gl.max_texture_size",
// stored as an SGInteger, comes back widened to double.
double SGConfiguration::getNumber(const char* key, double defaultValue) const {
    SGObject* value = m_valueDict->objectForKey(key);
    if (value == nullptr) return defaultValue;
    if (auto* d = dynamic_cast<SGDouble*>(value)) return d->getValue();
    if (auto* i = dynamic_cast<SGInteger*>(value)) return i->getValue();
    if (auto* s = dynamic_cast<SGString*>(value)) return s->doubleValue();
    return defaultValue;
}

SGObject* SGConfiguration::getObject(const char* key) const {
    return m_valueDict->objectForKey(key);
}

// A null value is ignored, so this call cannot be used to remove a key.
void SGConfiguration::setObject(const char* key, SGObject* value) {
    if (value == nullptr) return;
    m_valueDict->setObject(value, key);
}

// A file that cannot be read passes null on, loadConfigDictionary then returns false, and that
// result is dropped here, so nothing is reported.
void SGConfiguration::loadConfigFile(const char* path) {
    if (path == nullptr) return;
    loadConfigDictionary(SGDictionary::createWithContentsOfFile(path));
}

// The format must be an SGString whose intValue is 1, so a numeric format object is rejected even
// when it holds 1. The metadata and data entries must both be dictionaries.
bool SGConfiguration::loadConfigDictionary(SGDictionary* dict) {
    if (dict == nullptr) return false;
    auto* metadata = dynamic_cast<SGDictionary*>(dict->objectForKey("metadata"));
    if (metadata == nullptr) return false;
    auto* format = dynamic_cast<SGString*>(metadata->objectForKey("format"));
    if (format == nullptr || format->intValue() != 1) return false;
    auto* data = dynamic_cast<SGDictionary*>(dict->objectForKey("data"));
    if (data == nullptr) return false;
    SGDictElement* element = nullptr;
    SGDICT_FOREACH(data, element) {
        const char* key = element->getStrKey();
        // Keys that already exist keep their values. For example, an "sg2d.version" entry in the
        // file never replaces the engine's own, and values stored by gatherGPUInfo or setObject
        // win over the file.
        if (m_valueDict->objectForKey(key) == nullptr) m_valueDict->setObject(element->getObject(), key);
    }
    // sharedDirector creates the director if none exists yet, so loading a configuration before
    // startup also builds the director.
    SGDirector::sharedDirector()->setDefaultValues();
    return true;
}

}  // namespace sg2d
