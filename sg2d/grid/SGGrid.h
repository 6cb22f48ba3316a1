// Grids: a node and its children drawn into a texture of the window's size, then drawn back through a mesh
// whose vertices the grid actions move. SGGrid3D bends as one surface of shared points; SGTiledGrid3D is a
// set of separate quads that move on their own. GL thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "SGCoreInterfaces.h"
#include "SGGeometry.h"
#include "sgMath.h"

namespace sg2d {

class SGGLProgram;
class SGGrabber;
class SGNode;
class SGTexture2D;

// One tile: corners bottom-left, bottom-right, top-left, top-right.
struct sgQuad3 {
    sgmVec3 bl, br, tl, tr;
};
static_assert(sizeof(sgQuad3) == 48, "a tile is twelve packed floats");

class SGGridBase : public SGGridProtocol {
public:
    ~SGGridBase() override;

    // Null when the grid cannot be made: a size that is not whole columns and rows of at least 1 (or that
    // passes the 16-bit index range of the kind), a window without area or above the largest GL texture, or
    // a texture that cannot be drawn into.
    static SGGridBase* create(const SGSize& gridSize);
    static SGGridBase* create(const SGSize& gridSize, SGTexture2D* texture, bool flipped);

    // A texture of the window's size in pixels, raised to powers of two. Only reports failure; the caller
    // that made the object disposes of it.
    bool initWithSize(const SGSize& gridSize);
    bool initWithSize(const SGSize& gridSize, SGTexture2D* texture, bool flipped);

    bool isActive() const override { return m_active; }
    // Turning a grid off puts the director's projection back (viewport and matrices).
    void setActive(bool active);
    int getReuseGrid() const { return m_reuseGrid; }
    void setReuseGrid(int times) { m_reuseGrid = times; }
    const SGSize& getGridSize() const { return m_gridSize; }
    unsigned int columns() const { return m_columns; }
    unsigned int rows() const { return m_rows; }
    // One cell in points.
    const SGPoint& getStep() const { return m_step; }
    SGTexture2D* getTexture() const { return m_texture; }
    bool isTextureFlipped() const { return m_textureFlipped; }
    void setTextureFlipped(bool flipped);

    void set2DProjection();
    void beforeDraw() override;
    void afterDraw(SGNode* target) override;

    virtual void blit();
    virtual void reuse();
    virtual void calculateVertexPoints();

    // Whole numbers of columns and rows, each at least 1.
    static bool isWholeGridSize(const SGSize& gridSize);

    SGGridBase() = default;

protected:
    // The sizes a kind of grid can hold.
    virtual bool acceptsGridSize(const SGSize& gridSize) const { return isWholeGridSize(gridSize); }
    // Texture coordinate of a mesh corner at (x, y) points.
    void textureCoordinate(float x, float y, float* s, float* t) const;

    bool m_active = false;
    int m_reuseGrid = 0;
    SGSize m_gridSize;
    unsigned int m_columns = 0;
    unsigned int m_rows = 0;
    SGTexture2D* m_texture = nullptr;
    SGPoint m_step;
    SGGrabber* m_grabber = nullptr;
    bool m_textureFlipped = false;
    SGGLProgram* m_shaderProgram = nullptr;
    int m_directorProjection = 0;
    bool m_grabbing = false;  // beforeDraw ran and afterDraw has not yet
};

class SGGrid3D : public SGGridBase {
public:
    static SGGrid3D* create(const SGSize& gridSize);
    static SGGrid3D* create(const SGSize& gridSize, SGTexture2D* texture, bool flipped);
    // (columns + 1) x (rows + 1) points must stay within the 16-bit indices.
    static bool acceptsSize(const SGSize& gridSize);

    // The point at column point.x and row point.y; a point outside the grid reads as (0, 0, 0) and is not
    // written.
    sgmVec3 vertex(const SGPoint& point) const;
    sgmVec3 restVertex(const SGPoint& point) const;
    void setVertex(const SGPoint& point, const sgmVec3& vertex);

    void blit() override;
    void reuse() override;
    void calculateVertexPoints() override;

    const std::vector<float>& vertices() const { return m_vertices; }
    const std::vector<float>& restVertices() const { return m_restVertices; }
    const std::vector<float>& textureCoordinates() const { return m_texCoordinates; }
    const std::vector<std::uint16_t>& indices() const { return m_indices; }

protected:
    bool acceptsGridSize(const SGSize& gridSize) const override { return acceptsSize(gridSize); }
    // Index of a point, or -1 outside the grid.
    long pointIndex(const SGPoint& point) const;

    std::vector<float> m_texCoordinates;
    std::vector<float> m_vertices;
    std::vector<float> m_restVertices;
    std::vector<std::uint16_t> m_indices;
};

class SGTiledGrid3D : public SGGridBase {
public:
    static SGTiledGrid3D* create(const SGSize& gridSize);
    static SGTiledGrid3D* create(const SGSize& gridSize, SGTexture2D* texture, bool flipped);
    // 4 x columns x rows corners must stay within the 16-bit indices.
    static bool acceptsSize(const SGSize& gridSize);

    // The tile at column point.x and row point.y; a tile outside the grid reads as all zero and is not
    // written.
    sgQuad3 tile(const SGPoint& point) const;
    sgQuad3 restTile(const SGPoint& point) const;
    void setTile(const SGPoint& point, const sgQuad3& quad);

    void blit() override;
    void reuse() override;
    void calculateVertexPoints() override;

    const std::vector<sgQuad3>& vertices() const { return m_vertices; }
    const std::vector<sgQuad3>& restVertices() const { return m_restVertices; }
    const std::vector<float>& textureCoordinates() const { return m_texCoordinates; }
    const std::vector<std::uint16_t>& indices() const { return m_indices; }

protected:
    bool acceptsGridSize(const SGSize& gridSize) const override { return acceptsSize(gridSize); }
    long tileIndex(const SGPoint& point) const;

    std::vector<float> m_texCoordinates;
    std::vector<sgQuad3> m_vertices;
    std::vector<sgQuad3> m_restVertices;
    std::vector<std::uint16_t> m_indices;
};

}  // namespace sg2d
