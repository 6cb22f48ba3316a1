// Many textured quads from one texture in one draw call: the quads in client memory, a static index list, a
// vertex buffer refilled when dirty, and (where the context has them) a vertex array object. GL thread only.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <string>

#include "SGObject.h"
#include "sgTypes.h"

namespace sg2d {

class SGTexture2D;

struct Vertex3F {
    GLfloat x = 0.f, y = 0.f, z = 0.f;
};
struct Tex2F {
    GLfloat u = 0.f, v = 0.f;
};
struct V3F_C4B_T2F {
    Vertex3F vertices;
    Color4B colors;
    Tex2F texCoords;
};
// Vertex order: top-left, bottom-left, top-right, bottom-right.
struct V3F_C4B_T2F_Quad {
    V3F_C4B_T2F tl;
    V3F_C4B_T2F bl;
    V3F_C4B_T2F tr;
    V3F_C4B_T2F br;
};
static_assert(sizeof(V3F_C4B_T2F) == 24, "the atlas uploads vertices byte for byte");
static_assert(sizeof(V3F_C4B_T2F_Quad) == 96, "the atlas uploads quads byte for byte");

// 16-bit indices address this many quads.
constexpr unsigned int kSGTextureAtlasMaxQuads = 16384;

// Entry points of the vertex-array and buffer-mapping extensions; null members are missing.
struct SGGLExtensionProcs {
    void (*genVertexArrays)(GLsizei, GLuint*) = nullptr;
    void (*bindVertexArray)(GLuint) = nullptr;
    void (*deleteVertexArrays)(GLsizei, const GLuint*) = nullptr;
    void* (*mapBuffer)(GLenum, GLenum) = nullptr;
    GLboolean (*unmapBuffer)(GLenum) = nullptr;
};
// Looked up once; also hands the vertex-array binder to the state cache.
const SGGLExtensionProcs& sgGLExtensions();
// Tests switch the extensions off to run the plain paths (sub-data uploads, attribute pointers per draw).
void sgGLSetExtensionsDisabled(bool vertexArrays, bool mapping);

// Buffer traffic of every atlas, for tests and benchmarks.
struct SGTextureAtlasUploadCounts {
    std::uint64_t uploads = 0;      // refills of the vertex buffer
    std::uint64_t quadsUploaded = 0;
};
const SGTextureAtlasUploadCounts& sgTextureAtlasUploadCounts();
void sgTextureAtlasResetUploadCounts();

class SGTextureAtlas : public SGObject {
public:
    SGTextureAtlas() = default;
    ~SGTextureAtlas() override;

    static SGTextureAtlas* create(const char* file, unsigned int capacity);
    static SGTextureAtlas* createWithTexture(SGTexture2D* texture, unsigned int capacity);
    bool initWithFile(const char* file, unsigned int capacity);
    // False when the capacity is past kSGTextureAtlasMaxQuads or cannot be allocated.
    bool initWithTexture(SGTexture2D* texture, unsigned int capacity);

    virtual unsigned int getTotalQuads() const { return m_totalQuads; }
    virtual unsigned int getCapacity() const { return m_capacity; }
    virtual SGTexture2D* getTexture() const { return m_texture; }
    virtual void setTexture(SGTexture2D* texture);
    // The caller may write through the array: marks the atlas dirty.
    virtual V3F_C4B_T2F_Quad* getQuads();
    virtual void setQuads(V3F_C4B_T2F_Quad* quads) { m_quads = quads; }

    void updateQuad(const V3F_C4B_T2F_Quad* quad, unsigned int index);
    void insertQuad(const V3F_C4B_T2F_Quad* quad, unsigned int index);
    void insertQuads(const V3F_C4B_T2F_Quad* quads, unsigned int index, unsigned int amount);
    void insertQuadFromIndex(unsigned int oldIndex, unsigned int newIndex);
    void removeQuadAtIndex(unsigned int index);
    void removeQuadsAtIndex(unsigned int index, unsigned int amount);
    void removeAllQuads() { m_totalQuads = 0; }
    // False (and the atlas left as it was) past kSGTextureAtlasMaxQuads; false with the atlas emptied when
    // memory runs out.
    bool resizeCapacity(unsigned int newCapacity);
    void increaseTotalQuadsWith(unsigned int amount) { m_totalQuads += amount; }
    void moveQuadsFromIndex(unsigned int oldIndex, unsigned int amount, unsigned int newIndex);
    void moveQuadsToIndex(unsigned int index, unsigned int newIndex);
    void fillWithEmptyQuadsFromIndex(unsigned int index, unsigned int amount);

    void drawQuads() { drawNumberOfQuads(m_totalQuads, 0); }
    void drawNumberOfQuadsFromZero(unsigned int count) { drawNumberOfQuads(count, 0); }
    // Draws count quads from start, clamped to the capacity.
    void drawNumberOfQuads(unsigned int count, unsigned int start);

    bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    std::string description() const;

    void onComeToForeground(SGObject* sender);

private:
    void setupIndices();
    void setupBuffers();
    void mapBuffers();
    void releaseBuffers();
    void bindAttributes();

    GLushort* m_indices = nullptr;
    GLuint m_vao = 0;
    GLuint m_buffers[2] = {0, 0};
    bool m_dirty = false;
    unsigned int m_totalQuads = 0;
    unsigned int m_capacity = 0;
    SGTexture2D* m_texture = nullptr;
    V3F_C4B_T2F_Quad* m_quads = nullptr;
    bool m_observing = false;
};

}  // namespace sg2d
