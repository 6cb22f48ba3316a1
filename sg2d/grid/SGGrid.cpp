/*
 * Supplies grid meshes for drawing a node through an offscreen texture. beforeDraw switches to a
 * 2D projection and redirects drawing into the grid texture via SGGrabber. afterDraw restores the
 * director's projection, applies the target's camera and calls blit to draw the texture as a mesh.
 * SGGrid3D keeps one shared vertex per grid point, while SGTiledGrid3D gives every tile four
 * corners of its own. Both keep a rest copy of the vertices for reuse(), and both limit grid sizes
 * so that every index fits in 16 bits.
 */
#include "SGGrid.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdint>

#include "SGCamera.h"
#include "SGDirector.h"
#include "SGGLProgram.h"
#include "SGGLStateCache.h"
#include "SGGrabber.h"
#include "SGNode.h"
#include "SGShaderCache.h"
#include "SGTexture2D.h"
#include "sgArray.h"
#include "sgGLMatrix.h"
#include "sgLog.h"

namespace sg2d {

namespace {

// The number of vertices a 16-bit index can address; the largest index used is therefore 65535.
constexpr std::uint64_t kIndexLimit = 65536;  // 16-bit indices

// Creates, initialises and autoreleases; the half-made object is deleted once when the initialiser fails.
template <class T, class Init>
T* createGrid(Init&& init) {
    T* grid = new T();
    // The object is deleted rather than released because it was never autoreleased. This also runs
    // the destructor, which releases any texture the initialiser had already retained.
    if (!init(grid)) {
        delete grid;
        return nullptr;
    }
    grid->autorelease();
    return grid;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// SGGridBase

SGGridBase::~SGGridBase() {
    SG_SAFE_RELEASE(m_texture);
    delete m_grabber;
}

SGGridBase* SGGridBase::create(const SGSize& gridSize) {
    return createGrid<SGGridBase>([&](SGGridBase* g) { return g->initWithSize(gridSize); });
}

SGGridBase* SGGridBase::create(const SGSize& gridSize, SGTexture2D* texture, bool flipped) {
    return createGrid<SGGridBase>([&](SGGridBase* g) { return g->initWithSize(gridSize, texture, flipped); });
}

bool SGGridBase::isWholeGridSize(const SGSize& size) {
    // The check accepts whole numbers from 1 to 65536 and rejects NaN and infinity. For example,
    // 10.5 fails, as do 0 and 70000.
    auto whole = [](float v) { return std::isfinite(v) && v >= 1.f && v <= 65536.f && std::floor(v) == v; };
    return whole(size.width) && whole(size.height);
}

bool SGGridBase::initWithSize(const SGSize& gridSize) {
    if (!acceptsGridSize(gridSize)) return false;
    if (!SGDirector::hasSharedDirector()) return false;
    const SGSize pixels = SGDirector::sharedDirector()->getWinSizeInPixels();
    GLint maxSize = 0;
    // A failed query leaves maxSize at 0, which the check below treats as no texture being
    // possible.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Checked on the float first, so that a huge window never reaches the integer conversion.
    if (!(pixels.width >= 1.f && pixels.height >= 1.f) || maxSize <= 0 ||
        pixels.width > static_cast<float>(maxSize) || pixels.height > static_cast<float>(maxSize)) {
        sgLog("grid: no texture for a %gx%g pixel window (largest texture %d)", static_cast<double>(pixels.width),
              static_cast<double>(pixels.height), maxSize);
        return false;
    }
    // The rounded size can exceed the window size, so it is checked against the GL limit a second
    // time below.
    const auto width = static_cast<unsigned int>(sgNextPowerOfTwo(static_cast<unsigned int>(pixels.width)));
    const auto height = static_cast<unsigned int>(sgNextPowerOfTwo(static_cast<unsigned int>(pixels.height)));
    if (width > static_cast<unsigned int>(maxSize) || height > static_cast<unsigned int>(maxSize)) {
        sgLog("grid: a %ux%u texture is above the largest GL texture (%d)", width, height, maxSize);
        return false;
    }
    // No pixels are uploaded: every grab clears the whole texture before drawing into it.
    auto* texture = new SGTexture2D();
    // The window's pixel size is passed along with the rounded texture size.
    if (!texture->initWithData(nullptr, kTexturePixelFormat_RGBA8888, width, height, pixels)) {
        texture->release();
        return false;
    }
    // The other overload retains its own reference, so the texture survives the release of the one
    // held here.
    const bool ok = initWithSize(gridSize, texture, false);
    texture->release();
    return ok;
}

bool SGGridBase::initWithSize(const SGSize& gridSize, SGTexture2D* texture, bool flipped) {
    if (texture == nullptr || !acceptsGridSize(gridSize)) return false;
    // Every call resets the grid to inactive with no reuse count, even on an already used grid.
    m_active = false;
    m_reuseGrid = 0;
    m_gridSize = gridSize;
    m_columns = static_cast<unsigned int>(gridSize.width);
    m_rows = static_cast<unsigned int>(gridSize.height);
    // Retaining before releasing keeps the texture alive when the grid is re-initialised with the
    // texture it already holds.
    texture->retain();
    SG_SAFE_RELEASE(m_texture);
    m_texture = texture;
    m_textureFlipped = flipped;
    const SGSize content = m_texture->getContentSize();
    // The step is the size of one cell in points. For example, a 480x320 texture content with a
    // 10x8 grid gives a 48x40 cell.
    m_step = SGPoint(content.width / gridSize.width, content.height / gridSize.height);
    delete m_grabber;
    // A fresh framebuffer is made for every init; the old grabber and its framebuffer go with it.
    m_grabber = new SGGrabber();
    if (!m_grabber->grab(m_texture)) {
        sgLog("grid: the %ux%u grid texture cannot be drawn into", m_texture->getPixelsWide(),
              m_texture->getPixelsHigh());
        return false;
    }
    m_shaderProgram = SGShaderCache::sharedShaderCache()->programForKey(kShader_PositionTexture);
    // Runs the subclass's mesh build. The base version builds nothing, so a plain SGGridBase blits
    // nothing.
    calculateVertexPoints();
    return true;
}

void SGGridBase::setActive(bool active) {
    m_active = active;
    if (!active && SGDirector::hasSharedDirector()) {
        SGDirector* director = SGDirector::sharedDirector();
        // Re-applying the director's own projection replaces the matrices and viewport that
        // set2DProjection left behind.
        director->setProjection(director->getProjection());
    }
}

void SGGridBase::setTextureFlipped(bool flipped) {
    if (m_textureFlipped == flipped) return;
    m_textureFlipped = flipped;
    calculateVertexPoints();
}

// Does nothing without a director, and beforeDraw then draws into the texture under whatever
// projection is current.
void SGGridBase::set2DProjection() {
    if (!SGDirector::hasSharedDirector()) return;
    SGDirector* director = SGDirector::sharedDirector();
    const SGSize pixels = director->getWinSizeInPixels();
    const SGSize points = director->getWinSize();
    glViewport(0, 0, static_cast<GLsizei>(pixels.width), static_cast<GLsizei>(pixels.height));
    // Nodes draw in points; the viewport spreads them over the texture's pixels.
    sgmGLMatrixMode(SGM_GL_PROJECTION);
    sgmGLLoadIdentity();
    sgmMat4 ortho;
    sgmMat4OrthographicProjection(&ortho, 0, points.width, 0, points.height, -1, 1);
    sgmGLMultMatrix(&ortho);
    sgmGLMatrixMode(SGM_GL_MODELVIEW);
    sgmGLLoadIdentity();
    glStateProjectionChanged();
}

void SGGridBase::beforeDraw() {
    if (m_texture == nullptr || m_grabber == nullptr || !SGDirector::hasSharedDirector()) return;
    // Saved so that afterDraw can restore the director's projection after the grab.
    m_directorProjection = SGDirector::sharedDirector()->getProjection();
    set2DProjection();
    m_grabber->beforeRender(m_texture);
    // Set only once the grabber is bound, so afterDraw never unbinds a grab that did not start.
    m_grabbing = true;
}

void SGGridBase::afterDraw(SGNode* target) {
    // A grid switched on while its node was being drawn has nothing grabbed to show this frame.
    if (!m_grabbing) return;
    m_grabbing = false;
    m_grabber->afterRender(m_texture);
    if (SGDirector::hasSharedDirector()) {
        SGDirector::sharedDirector()->setProjection(static_cast<SGDirectorProjection>(m_directorProjection));
    }
    if (target != nullptr) {
        SGCamera* camera = target->getCamera();
        // The camera's look-at is applied around the node's anchor, so the view turns about the
        // anchor rather than the origin.
        if (camera != nullptr && camera->isDirty()) {
            const SGPoint& anchor = target->getAnchorPointInPoints();
            sgmGLTranslatef(anchor.x, anchor.y, 0.f);
            camera->applyLookAt();
            sgmGLTranslatef(-anchor.x, -anchor.y, 0.f);
        }
    }
    glStateBindTexture2D(m_texture->getGLName());
    blit();
}

void SGGridBase::blit() {}
void SGGridBase::reuse() {}
void SGGridBase::calculateVertexPoints() {}

// Maps a corner in points to texture coordinates in 0..1 across the whole power-of-two texture.
// For example, with 480x320 points, 960x640 content pixels and a 1024x1024 texture, the corner
// (480, 320) gives s = 960/1024 = 0.9375 and t = 640/1024 = 0.625. Flipped, t becomes (640 −
// 640)/1024 = 0. A zero point size uses a scale of 1.
void SGGridBase::textureCoordinate(float x, float y, float* s, float* t) const {
    // Corners are in points; the texture holds pixels.
    const SGSize pixels = m_texture->getContentSizeInPixels();
    const SGSize points = m_texture->getContentSize();
    const float scaleX = points.width > 0.f ? pixels.width / points.width : 1.f;
    const float scaleY = points.height > 0.f ? pixels.height / points.height : 1.f;
    const float width = static_cast<float>(m_texture->getPixelsWide());
    const float height = static_cast<float>(m_texture->getPixelsHigh());
    const float px = x * scaleX;
    float py = y * scaleY;
    if (m_textureFlipped) py = pixels.height - py;
    *s = px / width;
    *t = py / height;
}

namespace {

// Draws the mesh with the grid's texture bound on unit 0.
void drawMesh(SGGLProgram* program, const float* vertices, const float* texCoordinates,
              const std::uint16_t* indices, std::size_t count) {
    if (program == nullptr || count == 0) return;
    glStateEnableVertexAttribs(kVertexAttribFlag_Position | kVertexAttribFlag_TexCoords);
    program->use();
    program->setUniformsForBuiltins();
    // Both arrays are tightly packed: three floats per position and two per texture coordinate,
    // matched by index.
    glVertexAttribPointer(kVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, texCoordinates);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, indices);
    ++sgDrawCallCount;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// SGGrid3D

SGGrid3D* SGGrid3D::create(const SGSize& gridSize) {
    return createGrid<SGGrid3D>([&](SGGrid3D* g) { return g->initWithSize(gridSize); });
}

SGGrid3D* SGGrid3D::create(const SGSize& gridSize, SGTexture2D* texture, bool flipped) {
    return createGrid<SGGrid3D>([&](SGGrid3D* g) { return g->initWithSize(gridSize, texture, flipped); });
}

bool SGGrid3D::acceptsSize(const SGSize& size) {
    if (!isWholeGridSize(size)) return false;
    // The grid shares its points between cells, so it needs (w + 1)(h + 1) of them. For example,
    // 255x255 gives 256·256 = 65536 and passes, while 256x255 gives 65792 and fails.
    const auto points = (static_cast<std::uint64_t>(size.width) + 1) * (static_cast<std::uint64_t>(size.height) + 1);
    return points <= kIndexLimit;
}

void SGGrid3D::calculateVertexPoints() {
    const unsigned int columns = m_columns, rows = m_rows;
    // Points are stored column-major: point (x, y) sits at x·(rows + 1) + y.
    const std::size_t points = static_cast<std::size_t>(columns + 1) * (rows + 1);
    m_vertices.assign(points * 3, 0.f);
    m_texCoordinates.assign(points * 2, 0.f);
    m_indices.assign(static_cast<std::size_t>(columns) * rows * 6, 0);
    for (unsigned int x = 0; x < columns; ++x) {
        for (unsigned int y = 0; y < rows; ++y) {
            const float x1 = static_cast<float>(x) * m_step.x, x2 = x1 + m_step.x;
            const float y1 = static_cast<float>(y) * m_step.y, y2 = y1 + m_step.y;
            // A cell's corners are a at the bottom left, b at the bottom right, c at the top right
            // and d at the top left, giving the triangles a-b-d and b-c-d. For example, with 2
            // columns and 1 row, cell (1, 0) has a = 2, b = 4, c = 5 and d = 3.
            const unsigned int a = x * (rows + 1) + y;
            const unsigned int b = (x + 1) * (rows + 1) + y;
            const unsigned int c = (x + 1) * (rows + 1) + (y + 1);
            const unsigned int d = x * (rows + 1) + (y + 1);
            const std::uint16_t cell[6] = {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b),
                                           static_cast<std::uint16_t>(d), static_cast<std::uint16_t>(b),
                                           static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(d)};
            // Cell indices are stored row-major, which differs from the column-major point layout;
            // only the drawing order depends on it.
            const std::size_t at = (static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * columns) * 6;
            for (int k = 0; k < 6; ++k) m_indices[at + k] = cell[k];
            const unsigned int corners[4] = {a, b, c, d};
            const float xs[4] = {x1, x2, x2, x1};
            const float ys[4] = {y1, y1, y2, y2};
            for (int k = 0; k < 4; ++k) {
                // Corners shared by neighbouring cells are written once per cell, each time with
                // the same values.
                const std::size_t p = corners[k];
                m_vertices[p * 3] = xs[k];
                m_vertices[p * 3 + 1] = ys[k];
                m_vertices[p * 3 + 2] = 0.f;
                textureCoordinate(xs[k], ys[k], &m_texCoordinates[p * 2], &m_texCoordinates[p * 2 + 1]);
            }
        }
    }
    // The rest copy starts equal to the flat mesh; restVertex reads from it.
    m_restVertices = m_vertices;
}

long SGGrid3D::pointIndex(const SGPoint& point) const {
    if (!(point.x >= 0.f && point.y >= 0.f)) return -1;
    // Points run from 0 to columns inclusive, and fractional coordinates are truncated. For
    // example, with a 2x1 grid, (2, 1) maps to 5, the last point, while NaN and negative values
    // give −1.
    if (point.x >= static_cast<float>(m_columns + 1) || point.y >= static_cast<float>(m_rows + 1)) return -1;
    return static_cast<long>(point.x) * static_cast<long>(m_rows + 1) + static_cast<long>(point.y);
}

sgmVec3 SGGrid3D::vertex(const SGPoint& point) const {
    const long i = pointIndex(point);
    // The size check also covers a grid whose mesh has not been built, where the vectors are
    // empty.
    if (i < 0 || static_cast<std::size_t>(i) * 3 + 2 >= m_vertices.size()) return sgmVec3{0.f, 0.f, 0.f};
    return sgmVec3{m_vertices[i * 3], m_vertices[i * 3 + 1], m_vertices[i * 3 + 2]};
}

sgmVec3 SGGrid3D::restVertex(const SGPoint& point) const {
    const long i = pointIndex(point);
    if (i < 0 || static_cast<std::size_t>(i) * 3 + 2 >= m_restVertices.size()) return sgmVec3{0.f, 0.f, 0.f};
    return sgmVec3{m_restVertices[i * 3], m_restVertices[i * 3 + 1], m_restVertices[i * 3 + 2]};
}

void SGGrid3D::setVertex(const SGPoint& point, const sgmVec3& vertex) {
    const long i = pointIndex(point);
    if (i < 0 || static_cast<std::size_t>(i) * 3 + 2 >= m_vertices.size()) return;
    m_vertices[i * 3] = vertex.x;
    m_vertices[i * 3 + 1] = vertex.y;
    m_vertices[i * 3 + 2] = vertex.z;
}

void SGGrid3D::blit() {
    drawMesh(m_shaderProgram, m_vertices.data(), m_texCoordinates.data(), m_indices.data(), m_indices.size());
}

void SGGrid3D::reuse() {
    // Each call with a positive count copies the current vertices into the rest copy and uses up
    // one count.
    if (m_reuseGrid <= 0) return;
    m_restVertices = m_vertices;
    m_reuseGrid -= 1;
}

// ---------------------------------------------------------------------------------------------------------
// SGTiledGrid3D

SGTiledGrid3D* SGTiledGrid3D::create(const SGSize& gridSize) {
    return createGrid<SGTiledGrid3D>([&](SGTiledGrid3D* g) { return g->initWithSize(gridSize); });
}

SGTiledGrid3D* SGTiledGrid3D::create(const SGSize& gridSize, SGTexture2D* texture, bool flipped) {
    return createGrid<SGTiledGrid3D>([&](SGTiledGrid3D* g) { return g->initWithSize(gridSize, texture, flipped); });
}

bool SGTiledGrid3D::acceptsSize(const SGSize& size) {
    if (!isWholeGridSize(size)) return false;
    // Tiles share no corners, so every tile needs four. For example, 128x128 gives exactly 65536
    // and passes.
    const auto corners = 4 * static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height);
    return corners <= kIndexLimit;
}

void SGTiledGrid3D::calculateVertexPoints() {
    const unsigned int columns = m_columns, rows = m_rows;
    const std::size_t tiles = static_cast<std::size_t>(columns) * rows;
    m_vertices.assign(tiles, sgQuad3{});
    m_texCoordinates.assign(tiles * 8, 0.f);
    m_indices.assign(tiles * 6, 0);
    std::size_t t = 0;
    for (unsigned int x = 0; x < columns; ++x) {
        // Tiles are numbered column-major, t = x·rows + y, and the same order is used by
        // tileIndex.
        for (unsigned int y = 0; y < rows; ++y, ++t) {
            const float x1 = static_cast<float>(x) * m_step.x, x2 = x1 + m_step.x;
            const float y1 = static_cast<float>(y) * m_step.y, y2 = y1 + m_step.y;
            // Corner order is bottom left, bottom right, top left, top right. The index list below
            // and the texture coordinates follow the same order.
            m_vertices[t] = sgQuad3{{x1, y1, 0.f}, {x2, y1, 0.f}, {x1, y2, 0.f}, {x2, y2, 0.f}};
            const float xs[4] = {x1, x2, x1, x2};
            const float ys[4] = {y1, y1, y2, y2};
            for (int k = 0; k < 4; ++k) {
                textureCoordinate(xs[k], ys[k], &m_texCoordinates[t * 8 + k * 2], &m_texCoordinates[t * 8 + k * 2 + 1]);
            }
            // acceptsSize keeps 4·t + 3 within 16 bits. For example, on a 128x128 grid the last
            // tile has base 65532 and its top index is 65535.
            const auto base = static_cast<std::uint16_t>(4 * t);
            const std::uint16_t quad[6] = {base,
                                           static_cast<std::uint16_t>(base + 1),
                                           static_cast<std::uint16_t>(base + 2),
                                           static_cast<std::uint16_t>(base + 1),
                                           static_cast<std::uint16_t>(base + 2),
                                           static_cast<std::uint16_t>(base + 3)};
            for (int k = 0; k < 6; ++k) m_indices[t * 6 + k] = quad[k];
        }
    }
    m_restVertices = m_vertices;
}

long SGTiledGrid3D::tileIndex(const SGPoint& point) const {
    if (!(point.x >= 0.f && point.y >= 0.f)) return -1;
    if (point.x >= static_cast<float>(m_columns) || point.y >= static_cast<float>(m_rows)) return -1;
    const long i = static_cast<long>(point.x) * static_cast<long>(m_rows) + static_cast<long>(point.y);
    // Returns −1 while the mesh is not built, so tile and setTile never index into an empty
    // vector.
    return static_cast<std::size_t>(i) < m_vertices.size() ? i : -1;
}

sgQuad3 SGTiledGrid3D::tile(const SGPoint& point) const {
    const long i = tileIndex(point);
    return i < 0 ? sgQuad3{} : m_vertices[static_cast<std::size_t>(i)];
}

sgQuad3 SGTiledGrid3D::restTile(const SGPoint& point) const {
    const long i = tileIndex(point);
    return i < 0 || static_cast<std::size_t>(i) >= m_restVertices.size() ? sgQuad3{}
                                                                          : m_restVertices[static_cast<std::size_t>(i)];
}

void SGTiledGrid3D::setTile(const SGPoint& point, const sgQuad3& quad) {
    const long i = tileIndex(point);
    if (i >= 0) m_vertices[static_cast<std::size_t>(i)] = quad;
}

void SGTiledGrid3D::blit() {
    // Each sgQuad3 is read as twelve consecutive floats, three per corner in the order above, to
    // match the position attribute.
    drawMesh(m_shaderProgram, reinterpret_cast<const float*>(m_vertices.data()), m_texCoordinates.data(), m_indices.data(), m_indices.size());
}

void SGTiledGrid3D::reuse() {
    if (m_reuseGrid <= 0) return;
    // Shares SGGrid3D's rule: each call with a positive count snapshots the current tiles into the
    // rest copy and uses up one count.
    m_restVertices = m_vertices;
    m_reuseGrid -= 1;
}

}  // namespace sg2d
