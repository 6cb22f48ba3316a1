/*
 * Holds a batch of textured quads in client memory, with a fixed index list, and draws any run of
 * them from one texture in a single call. The mutators edit only the client array and set the
 * dirty flag. drawNumberOfQuads refills the GL vertex buffer once while the atlas is dirty, then
 * draws through a vertex array object or through attribute pointers set for each draw.
 * initWithTexture must run before any edit or draw, because it allocates the arrays and the
 * buffers. The extension entry points are looked up once, on the first call to sgGLExtensions, and
 * are shared by every atlas; tests can mask them through active(). The upload counters are also
 * shared by every atlas.
 */
#include "SGTextureAtlas.h"

#include "sgLog.h"

#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "SGDirector.h"
#include "SGGLProcs.h"
#include "SGGLStateCache.h"
#include "SGNotificationCenter.h"
#include "SGTexture2D.h"
#include "SGTextureCache.h"

namespace sg2d {

namespace {

// Sent when the app returns to the foreground; the atlas registers for it once, and the destructor
// removes it only when m_observing says it was added.
constexpr const char* kComeToForeground = "event_come_to_foreground";

// Filled once by sgGLExtensions and never altered by the test switches, which act only on the
// copies that active() returns.
SGGLExtensionProcs s_procs;
bool s_looked = false;
// Set by sgGLSetExtensionsDisabled; read at each active() call, so a change takes effect on the
// next setup or draw.
bool s_noVertexArrays = false;
bool s_noMapping = false;
// Summed over every atlas; reset only by sgTextureAtlasResetUploadCounts.
SGTextureAtlasUploadCounts s_uploadCounts;

// Returns a copy of the looked-up entry points with the groups the tests switched off set to null;
// the cached set stays whole, so switching a group back on restores it.
SGGLExtensionProcs active() {
    const SGGLExtensionProcs& all = sgGLExtensions();
    SGGLExtensionProcs procs = all;
    if (s_noVertexArrays) procs.genVertexArrays = nullptr, procs.bindVertexArray = nullptr, procs.deleteVertexArrays = nullptr;
    if (s_noMapping) procs.mapBuffer = nullptr, procs.unmapBuffer = nullptr;
    return procs;
}

// Handed to the state cache as its binder; it does nothing when vertex arrays are unavailable.
void bindVAO(GLuint vao) {
    if (s_procs.bindVertexArray != nullptr) s_procs.bindVertexArray(vao);
}

}  // namespace

// The first call resolves the entry points and reads the extension string; later calls return the
// cached result.
const SGGLExtensionProcs& sgGLExtensions() {
    if (!s_looked) {
        s_looked = true;
        s_procs.genVertexArrays = reinterpret_cast<void (*)(GLsizei, GLuint*)>(sgGLGetProcAddress("glGenVertexArraysOES"));
        s_procs.bindVertexArray = reinterpret_cast<void (*)(GLuint)>(sgGLGetProcAddress("glBindVertexArrayOES"));
        s_procs.deleteVertexArrays =
            reinterpret_cast<void (*)(GLsizei, const GLuint*)>(sgGLGetProcAddress("glDeleteVertexArraysOES"));
        s_procs.mapBuffer = reinterpret_cast<void* (*)(GLenum, GLenum)>(sgGLGetProcAddress("glMapBufferOES"));
        s_procs.unmapBuffer = reinterpret_cast<GLboolean (*)(GLenum)>(sgGLGetProcAddress("glUnmapBufferOES"));
        // A null extension string counts as neither extension being advertised, so both groups are
        // cleared below.
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        const bool hasVAO = extensions != nullptr && std::strstr(extensions, "GL_OES_vertex_array_object") != nullptr;
        const bool hasMap = extensions != nullptr && std::strstr(extensions, "GL_OES_mapbuffer") != nullptr;
        // A group is kept only when it is advertised and all of its entry points resolved, so
        // callers can test a single pointer of the group.
        if (!hasVAO || s_procs.genVertexArrays == nullptr || s_procs.bindVertexArray == nullptr ||
            s_procs.deleteVertexArrays == nullptr) {
            s_procs.genVertexArrays = nullptr;
            s_procs.bindVertexArray = nullptr;
            s_procs.deleteVertexArrays = nullptr;
        }
        if (!hasMap || s_procs.mapBuffer == nullptr || s_procs.unmapBuffer == nullptr) {
            s_procs.mapBuffer = nullptr;
            s_procs.unmapBuffer = nullptr;
        }
        // The state cache gets a binder only when vertex arrays are usable.
        if (s_procs.bindVertexArray != nullptr) glStateSetVertexArrayBinder(&bindVAO);
    }
    return s_procs;
}

// Unlike active(), releaseBuffers reads sgGLExtensions directly, so vertex arrays created earlier
// are still deleted after the tests switch them off.
void sgGLSetExtensionsDisabled(bool vertexArrays, bool mapping) {
    s_noVertexArrays = vertexArrays;
    s_noMapping = mapping;
}

const SGTextureAtlasUploadCounts& sgTextureAtlasUploadCounts() { return s_uploadCounts; }
void sgTextureAtlasResetUploadCounts() { s_uploadCounts = {}; }

// Frees both client arrays, deletes the GL names, drops the texture reference and unregisters the
// foreground observer.
SGTextureAtlas::~SGTextureAtlas() {
    std::free(m_quads);
    std::free(m_indices);
    releaseBuffers();
    if (m_texture != nullptr) m_texture->release();
    if (m_observing) SGNotificationCenter::sharedNotificationCenter()->removeObserver(this, kComeToForeground);
}

// On success the atlas is autoreleased; on failure the half-built object is released and null
// returned.
SGTextureAtlas* SGTextureAtlas::create(const char* file, unsigned int capacity) {
    auto* atlas = new SGTextureAtlas();
    if (atlas->initWithFile(file, capacity)) {
        atlas->autorelease();
        return atlas;
    }
    atlas->release();
    return nullptr;
}

SGTextureAtlas* SGTextureAtlas::createWithTexture(SGTexture2D* texture, unsigned int capacity) {
    auto* atlas = new SGTextureAtlas();
    if (atlas->initWithTexture(texture, capacity)) {
        atlas->autorelease();
        return atlas;
    }
    atlas->release();
    return nullptr;
}

// The shared cache keeps the texture; initWithTexture adds this atlas's own reference.
bool SGTextureAtlas::initWithFile(const char* file, unsigned int capacity) {
    SGTexture2D* texture = SGTextureCache::sharedTextureCache()->addImage(file);
    if (texture == nullptr) return false;
    return initWithTexture(texture, capacity);
}

bool SGTextureAtlas::initWithTexture(SGTexture2D* texture, unsigned int capacity) {
    // 16384 quads × 4 vertices = 65536 vertices, so the highest index, 65535, still fits a
    // GLushort.
    if (capacity > kSGTextureAtlasMaxQuads) {
        sgLog("SGTextureAtlas: capacity %u is past the %u quads 16-bit indices address", capacity,
                     kSGTextureAtlasMaxQuads);
        return false;
    }
    m_totalQuads = 0;
    m_capacity = capacity;
    // The new texture is retained before the old one is released, so passing the current texture
    // again cannot free it.
    if (texture != nullptr) texture->retain();
    if (m_texture != nullptr) m_texture->release();
    m_texture = texture;

    std::free(m_quads);
    std::free(m_indices);
    // A capacity of 0 still allocates one element, so the pointers stay non-null, while m_capacity
    // stays 0 and no loop touches that element.
    m_quads = static_cast<V3F_C4B_T2F_Quad*>(std::calloc(capacity == 0 ? 1 : capacity, sizeof(V3F_C4B_T2F_Quad)));
    m_indices = static_cast<GLushort*>(std::calloc(capacity == 0 ? 1 : capacity * 6, sizeof(GLushort)));
    // On allocation failure the atlas drops its texture and reports capacity 0.
    if (m_quads == nullptr || m_indices == nullptr) {
        std::free(m_quads);
        std::free(m_indices);
        m_quads = nullptr;
        m_indices = nullptr;
        m_capacity = 0;
        if (m_texture != nullptr) m_texture->release();
        m_texture = nullptr;
        return false;
    }
    // A repeated init does not register a second time.
    if (!m_observing) {
        SGNotificationCenter::sharedNotificationCenter()->addObserver(
            this, notification_selector(SGTextureAtlas::onComeToForeground), kComeToForeground, nullptr);
        m_observing = true;
    }
    // Indices come first because setupBuffers copies m_indices into the element buffer.
    setupIndices();
    setupBuffers();
    // Set so that the first draw uploads the quads.
    m_dirty = true;
    return true;
}

void SGTextureAtlas::onComeToForeground(SGObject*) {
    // The context was made anew: the old names mean nothing any more.
    m_vao = 0;
    // The names are zeroed rather than deleted, so objects of the new context that carry the same
    // numbers are not deleted; setupBuffers then makes fresh ones, and the dirty flag forces the
    // quads up again.
    m_buffers[0] = m_buffers[1] = 0;
    setupBuffers();
    m_dirty = true;
}

// The texture is bound at each draw, so swapping it needs no dirty flag; the new texture is
// retained before the old one is released.
void SGTextureAtlas::setTexture(SGTexture2D* texture) {
    if (texture == m_texture) return;
    if (texture != nullptr) texture->retain();
    if (m_texture != nullptr) m_texture->release();
    m_texture = texture;
}

V3F_C4B_T2F_Quad* SGTextureAtlas::getQuads() {
    // Set before the caller writes, since writes through the pointer cannot be tracked.
    m_dirty = true;
    return m_quads;
}

void SGTextureAtlas::setupIndices() {
    // Each quad's vertices tl, bl, tr, br give triangles (tl, bl, tr) and (br, tr, bl); for i = 2,
    // base 8 yields 8, 9, 10, 11, 10, 9.
    for (unsigned int i = 0; i < m_capacity; ++i) {
        const auto base = static_cast<GLushort>(i * 4);
        GLushort* out = m_indices + i * 6;
        out[0] = base;
        out[1] = GLushort(base + 1);
        out[2] = GLushort(base + 2);
        out[3] = GLushort(base + 3);
        out[4] = GLushort(base + 2);
        out[5] = GLushort(base + 1);
    }
}

// Records the interleaved layout (24-byte stride) into the vertex array object that is bound; it
// needs that object and the vertex buffer bound first.
void SGTextureAtlas::bindAttributes() {
    glEnableVertexAttribArray(kVertexAttrib_Position);
    glEnableVertexAttribArray(kVertexAttrib_Color);
    glEnableVertexAttribArray(kVertexAttrib_TexCoords);
    glVertexAttribPointer(kVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, sizeof(V3F_C4B_T2F),
                          reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, vertices)));
    glVertexAttribPointer(kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V3F_C4B_T2F),
                          reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, colors)));
    glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, sizeof(V3F_C4B_T2F),
                          reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, texCoords)));
}

// With vertex arrays, the object is created and bound first so that the attribute pointers and the
// element-buffer binding are stored in it.
void SGTextureAtlas::setupBuffers() {
    const SGGLExtensionProcs procs = active();
    if (procs.genVertexArrays != nullptr) {
        procs.genVertexArrays(1, &m_vao);
        glStateBindVAO(m_vao);
    }
    glGenBuffers(2, m_buffers);
    glBindBuffer(GL_ARRAY_BUFFER, m_buffers[0]);
    // The buffer takes the whole capacity at once; later refills upload only the used range into
    // it.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(V3F_C4B_T2F_Quad) * m_capacity), m_quads, GL_DYNAMIC_DRAW);
    if (m_vao != 0) bindAttributes();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(sizeof(GLushort) * 6 * m_capacity), m_indices, GL_STATIC_DRAW);
    // The vertex array object is unbound before the element buffer is unbound, because unbinding
    // it while the object is bound would clear the binding the object just stored.
    if (m_vao != 0) glStateBindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Reallocates both GL buffers at the current capacity after a resize. The vertex array object
// refers to the buffers by name, so it picks up the new storage without being rebuilt.
void SGTextureAtlas::mapBuffers() {
    glStateBindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, m_buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(V3F_C4B_T2F_Quad) * m_capacity), m_quads, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(sizeof(GLushort) * 6 * m_capacity), m_indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void SGTextureAtlas::releaseBuffers() {
    // Buffers are deleted only when the atlas holds names, so an atlas that was never set up makes
    // no GL call.
    if (m_buffers[0] != 0 || m_buffers[1] != 0) glDeleteBuffers(2, m_buffers);
    m_buffers[0] = m_buffers[1] = 0;
    if (m_vao != 0) {
        const SGGLExtensionProcs& procs = sgGLExtensions();
        if (procs.deleteVertexArrays != nullptr) procs.deleteVertexArrays(1, &m_vao);
        m_vao = 0;
        // Tells the state cache that nothing is bound, since the deleted name may have been its
        // current binding.
        glStateBindVAO(0);
    }
}

void SGTextureAtlas::updateQuad(const V3F_C4B_T2F_Quad* quad, unsigned int index) {
    // Writes past m_totalQuads grow it: with 3 quads, index 5 makes the total 6, and slots 3 and 4
    // keep whatever they held.
    if (m_quads == nullptr || index >= m_capacity) return;
    m_quads[index] = *quad;
    if (index + 1 > m_totalQuads) m_totalQuads = index + 1;
    m_dirty = true;
}

void SGTextureAtlas::insertQuad(const V3F_C4B_T2F_Quad* quad, unsigned int index) {
    insertQuads(quad, index, 1);
}

void SGTextureAtlas::insertQuads(const V3F_C4B_T2F_Quad* quads, unsigned int index, unsigned int amount) {
    // The index may equal m_totalQuads (an append), and the atlas never grows here. For example,
    // with 5 quads, index 2 and amount 3, quads 2..4 move to 5..7, the new quads fill 2..4, and
    // the total becomes 8.
    if (m_quads == nullptr || amount == 0 || index > m_totalQuads || m_totalQuads + amount > m_capacity) return;
    const unsigned int moving = m_totalQuads - index;
    if (moving > 0) std::memmove(m_quads + index + amount, m_quads + index, sizeof(V3F_C4B_T2F_Quad) * moving);
    std::memcpy(m_quads + index, quads, sizeof(V3F_C4B_T2F_Quad) * amount);
    m_totalQuads += amount;
    m_dirty = true;
}

void SGTextureAtlas::insertQuadFromIndex(unsigned int oldIndex, unsigned int newIndex) {
    // Bounds are checked against the capacity, not the total. With oldIndex 5 and newIndex 2,
    // quads 2..4 shift to 3..5 and the saved quad lands at 2.
    if (oldIndex == newIndex || m_quads == nullptr || oldIndex >= m_capacity || newIndex >= m_capacity) return;
    const V3F_C4B_T2F_Quad saved = m_quads[oldIndex];
    if (oldIndex > newIndex) {
        std::memmove(m_quads + newIndex + 1, m_quads + newIndex, sizeof(V3F_C4B_T2F_Quad) * (oldIndex - newIndex));
    } else {
        std::memmove(m_quads + oldIndex, m_quads + oldIndex + 1, sizeof(V3F_C4B_T2F_Quad) * (newIndex - oldIndex));
    }
    m_quads[newIndex] = saved;
    m_dirty = true;
}

void SGTextureAtlas::removeQuadAtIndex(unsigned int index) {
    removeQuadsAtIndex(index, 1);
}

void SGTextureAtlas::removeQuadsAtIndex(unsigned int index, unsigned int amount) {
    // The form amount > total − index avoids the wrap of index + amount. With 10 quads, index 3
    // and amount 4, quads 7..9 move to 3..5 and the total becomes 6.
    if (m_quads == nullptr || amount == 0 || index >= m_totalQuads || amount > m_totalQuads - index) return;
    const unsigned int moving = m_totalQuads - index - amount;
    if (moving > 0) std::memmove(m_quads + index, m_quads + index + amount, sizeof(V3F_C4B_T2F_Quad) * moving);
    m_totalQuads -= amount;
    m_dirty = true;
}

bool SGTextureAtlas::resizeCapacity(unsigned int newCapacity) {
    // An unchanged capacity returns at once, without touching the buffers or the dirty flag.
    if (newCapacity == m_capacity) return true;
    if (newCapacity > kSGTextureAtlasMaxQuads) {
        sgLog("SGTextureAtlas: refusing %u quads (16-bit indices address %u)", newCapacity,
                     kSGTextureAtlasMaxQuads);
        return false;
    }
    const unsigned int oldCapacity = m_capacity;
    // Zero keeps one element, as in init, so realloc is never asked for zero bytes.
    const std::size_t quadCount = newCapacity == 0 ? 1 : newCapacity;
    auto* quads = static_cast<V3F_C4B_T2F_Quad*>(std::realloc(m_quads, quadCount * sizeof(V3F_C4B_T2F_Quad)));
    // realloc leaves the old block alive on failure, so each pointer is replaced only on success,
    // and the frees below release whichever block is live.
    if (quads != nullptr) m_quads = quads;
    auto* indices = static_cast<GLushort*>(std::realloc(m_indices, quadCount * 6 * sizeof(GLushort)));
    if (indices != nullptr) m_indices = indices;
    if (quads == nullptr || indices == nullptr) {
        std::free(m_quads);
        std::free(m_indices);
        m_quads = nullptr;
        m_indices = nullptr;
        m_totalQuads = 0;
        m_capacity = 0;
        return false;
    }
    if (newCapacity > oldCapacity) {
        // Only the new tail is zeroed; the kept quads survive the realloc.
        std::memset(static_cast<void*>(m_quads + oldCapacity), 0, sizeof(V3F_C4B_T2F_Quad) * (newCapacity - oldCapacity));
    }
    m_capacity = newCapacity;
    // Shrinking below the count drops the quads past the new capacity.
    if (m_totalQuads > newCapacity) m_totalQuads = newCapacity;
    setupIndices();
    // Rebuilds the full index list and reallocates the GL storage at the new size.
    mapBuffers();
    m_dirty = true;
    return true;
}

void SGTextureAtlas::moveQuadsFromIndex(unsigned int oldIndex, unsigned int amount, unsigned int newIndex) {
    if (oldIndex == newIndex || amount == 0 || m_quads == nullptr) return;
    // Both the source range and the target range must lie inside m_totalQuads.
    if (oldIndex + amount > m_totalQuads || newIndex + amount > m_totalQuads) return;
    // The ranges can overlap, so the moving block is copied out first. With oldIndex 6, amount 2
    // and newIndex 1, quads 1..5 shift to 3..7 and the saved pair lands at 1..2.
    std::vector<V3F_C4B_T2F_Quad> saved(m_quads + oldIndex, m_quads + oldIndex + amount);
    if (newIndex < oldIndex) {
        std::memmove(m_quads + newIndex + amount, m_quads + newIndex, sizeof(V3F_C4B_T2F_Quad) * (oldIndex - newIndex));
    } else {
        std::memmove(m_quads + oldIndex, m_quads + oldIndex + amount, sizeof(V3F_C4B_T2F_Quad) * (newIndex - oldIndex));
    }
    std::memcpy(m_quads + newIndex, saved.data(), sizeof(V3F_C4B_T2F_Quad) * amount);
    m_dirty = true;
}

void SGTextureAtlas::moveQuadsToIndex(unsigned int index, unsigned int newIndex) {
    if (m_quads == nullptr || index >= m_totalQuads) return;
    // Moves the whole tail from index to newIndex, bounded by the capacity; memmove handles the
    // overlap, and m_totalQuads is left as it is.
    const unsigned int amount = m_totalQuads - index;
    if (newIndex + amount > m_capacity) return;
    std::memmove(m_quads + newIndex, m_quads + index, sizeof(V3F_C4B_T2F_Quad) * amount);
}

void SGTextureAtlas::fillWithEmptyQuadsFromIndex(unsigned int index, unsigned int amount) {
    if (amount == 0 || m_quads == nullptr) return;
    const unsigned int end = index + amount;
    // The end < index test catches unsigned wrap: index 4294967295 with amount 2 gives an end of
    // 1.
    if (end < index || end > m_capacity) return;
    std::memset(static_cast<void*>(m_quads + index), 0, sizeof(V3F_C4B_T2F_Quad) * amount);
}

void SGTextureAtlas::drawNumberOfQuads(unsigned int count, unsigned int start) {
    if (count == 0 || m_quads == nullptr || start >= m_capacity) return;
    // The count is clamped to the space left: capacity 10, start 8 and count 5 draw 2 quads.
    if (count > m_capacity - start) count = m_capacity - start;
    if (m_texture != nullptr) glStateBindTexture2D(m_texture->getGLName());
    const SGGLExtensionProcs procs = active();
    if (m_dirty) {
        // The whole used range goes up, so a later larger draw never reads past the stored quads.
        const unsigned int upload = m_totalQuads > start + count ? m_totalQuads : start + count;
        glStateBindVAO(0);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[0]);
        const GLsizeiptr bytes = GLsizeiptr(sizeof(V3F_C4B_T2F_Quad) * upload);
        bool uploaded = false;
        if (procs.mapBuffer != nullptr) {
            // The whole buffer is orphaned before mapping, so the write does not wait on a draw
            // still reading the old contents.
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(V3F_C4B_T2F_Quad) * m_capacity), nullptr, GL_DYNAMIC_DRAW);
            void* target = procs.mapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
            if (target != nullptr) {
                std::memcpy(target, m_quads, std::size_t(bytes));
                // An unmap that does not return GL_TRUE counts as a failed upload, so the fallback
                // below writes the data again.
                uploaded = procs.unmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
            }
        }
        if (!uploaded) {
            // The fallback orphans the buffer again and sends only the used bytes.
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(V3F_C4B_T2F_Quad) * m_capacity), nullptr, GL_DYNAMIC_DRAW);
            glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, m_quads);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        // Counts one refill per dirty draw, however many quads it carries.
        ++s_uploadCounts.uploads;
        s_uploadCounts.quadsUploaded += upload;
        m_dirty = false;
    }
    // A vertex array object is used only while the extension is still enabled, so switching vertex
    // arrays off after creation sends draws down the attribute-pointer path.
    if (m_vao != 0 && procs.bindVertexArray != nullptr) {
        glStateBindVAO(m_vao);
    } else {
        // Without a vertex array object the layout is set per draw; the cache's attribute flags follow.
        glStateEnableVertexAttribs(kVertexAttribFlag_PosColorTex);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[0]);
        glVertexAttribPointer(kVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, sizeof(V3F_C4B_T2F),
                              reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, vertices)));
        glVertexAttribPointer(kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V3F_C4B_T2F),
                              reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, colors)));
        glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, sizeof(V3F_C4B_T2F),
                              reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, texCoords)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers[1]);
    }
    glDrawElements(GL_TRIANGLES, GLsizei(count * 6), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(std::uintptr_t(start) * 6 * sizeof(GLushort)));
    // Only the per-draw path unbinds its buffers; the object path leaves its vertex array object
    // bound in the state cache.
    if (m_vao == 0 || procs.bindVertexArray == nullptr) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    ++sgDrawCallCount;
}

std::string SGTextureAtlas::description() const {
    char text[64];
    // snprintf truncates to the 64-byte buffer.
    std::snprintf(text, sizeof text, "<SGTextureAtlas | totalQuads = %u>", m_totalQuads);
    return text;
}

}  // namespace sg2d
