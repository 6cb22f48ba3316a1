/*
 * Tiled-grid effects that read rest tiles from the target's SGTiledGrid3D, move, shrink or empty
 * them, and write them back. Most effects recompute every tile on each update from t and the rest
 * state, so running t backward undoes them; the shake effects draw random offsets instead. Random
 * choices come from the C library rand: shaky tiles draw new offsets on every update, shattered
 * tiles only once, while shuffle and turn-off build a permuted tile order at start, seeding rand
 * first unless the seed is -1. Tiles are addressed by column and row, and a flat index counts
 * column-major as n = column * rows + row. The split actions use a one-column or one-row grid and
 * read the window size at start.
 */
#include "SGTiledGridActions.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "SGDirector.h"
#include "SGNode.h"

namespace sg2d {

namespace {

constexpr float kPi = 3.1415927f;

// An integer in -range .. range - 1; nothing for a range of 0 or less (there is no such interval).
int randomOffset(int range) {
    if (range <= 0) return 0;
    // The doubling is done in long long so a range near the int maximum cannot overflow. Range 3
    // gives a span of 6, so rand() % 6 falls in 0..5, and subtracting 3 gives -3 .. 2.
    const long long span = 2LL * range;
    return static_cast<int>(static_cast<long long>(std::rand()) % span - range);
}

void shakeQuad(sgQuad3& q, int range, bool z) {
    // Each corner gets its own offset, so a tile's corners move apart from one another and the
    // tile is distorted, not just shifted; z moves only when asked.
    for (float* v : {&q.bl.x, &q.br.x, &q.tl.x, &q.tr.x}) *v += static_cast<float>(randomOffset(range));
    for (float* v : {&q.bl.y, &q.br.y, &q.tl.y, &q.tr.y}) *v += static_cast<float>(randomOffset(range));
    if (z) {
        for (float* v : {&q.bl.z, &q.br.z, &q.tl.z, &q.tr.z}) *v += static_cast<float>(randomOffset(range));
    }
}

void shuffleArray(unsigned int* array, unsigned int count) {
    // Counting down through k + 1 so that a count of 0 never wraps.
    for (unsigned int k1 = count; k1 > 0; --k1) {
        const unsigned int k = k1 - 1;
        // j is drawn from 0..k, so each slot, from the top down, swaps with one at or below it;
        // the last pass swaps slot 0 with itself.
        const unsigned int j = static_cast<unsigned int>(std::rand()) % k1;
        std::swap(array[k], array[j]);
    }
}

// Seeds (unless the seed is -1) and returns the shuffled order of all tiles.
std::vector<unsigned int> shuffledOrder(int seed, unsigned int count) {
    // srand resets the process-wide rand sequence. The same seed gives the same order with a given
    // C library, and every later rand call, in these effects or elsewhere, continues from that
    // point.
    if (seed != -1) std::srand(static_cast<unsigned int>(seed));
    std::vector<unsigned int> order(count);
    for (unsigned int i = 0; i < count; ++i) order[i] = i;
    shuffleArray(order.data(), count);
    return order;
}

SGPoint tileAt(unsigned int column, unsigned int row) {
    return SGPoint(static_cast<float>(column), static_cast<float>(row));
}

SGSize winSizeInPixels() {
    // Without a director the size is zero, and the split actions then leave their tiles at rest.
    return SGDirector::hasSharedDirector() ? SGDirector::sharedDirector()->getWinSizeInPixels() : SGSizeZero;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Shaky and shattered tiles

SGShakyTiles3D* SGShakyTiles3D::create(float duration, const SGSize& gridSize, int range, bool shakeZ) {
    return sgCreateAction<SGShakyTiles3D>(
        [&](SGShakyTiles3D* a) { return a->initWithDuration(duration, gridSize, range, shakeZ); });
}

bool SGShakyTiles3D::initWithDuration(float duration, const SGSize& gridSize, int range, bool shakeZ) {
    // The kind's size check runs first; the range and the z flag are stored only when it passes.
    if (!SGTiledGrid3DAction::initWithDuration(duration, gridSize)) return false;
    m_randrange = range;
    m_shakeZ = shakeZ;
    return true;
}

SGObject* SGShakyTiles3D::copyWithZone(SGZone* zone) {
    SGCopyInto<SGShakyTiles3D> copy(zone);
    SGGridAction::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_gridSize, m_randrange, m_shakeZ);
    return copy.object();
}

// t is unused. Every update shakes afresh from the rest tiles, so offsets never add up over frames
// and the tiles jitter for the whole duration.
void SGShakyTiles3D::update(float) {
    SGTiledGrid3D* grid = tiledGrid();
    if (grid == nullptr) return;
    for (unsigned int i = 0; i < grid->columns(); ++i) {
        for (unsigned int j = 0; j < grid->rows(); ++j) {
            sgQuad3 quad = grid->restTile(tileAt(i, j));
            shakeQuad(quad, m_randrange, m_shakeZ);
            grid->setTile(tileAt(i, j), quad);
        }
    }
}

SGShatteredTiles3D* SGShatteredTiles3D::create(float duration, const SGSize& gridSize, int range, bool shatterZ) {
    return sgCreateAction<SGShatteredTiles3D>(
        [&](SGShatteredTiles3D* a) { return a->initWithDuration(duration, gridSize, range, shatterZ); });
}

bool SGShatteredTiles3D::initWithDuration(float duration, const SGSize& gridSize, int range, bool shatterZ) {
    if (!SGTiledGrid3DAction::initWithDuration(duration, gridSize)) return false;
    m_once = false;
    m_randrange = range;
    m_shatterZ = shatterZ;
    return true;
}

SGObject* SGShatteredTiles3D::copyWithZone(SGZone* zone) {
    SGCopyInto<SGShatteredTiles3D> copy(zone);
    SGGridAction::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_gridSize, m_randrange, m_shatterZ);
    return copy.object();
}

void SGShatteredTiles3D::update(float) {
    // The tiles are shaken on the first update only; later updates return at once and the grid
    // keeps that shape. m_once is cleared only by initWithDuration.
    if (m_once) return;
    SGTiledGrid3D* grid = tiledGrid();
    if (grid == nullptr) return;
    for (unsigned int i = 0; i < grid->columns(); ++i) {
        for (unsigned int j = 0; j < grid->rows(); ++j) {
            sgQuad3 quad = grid->restTile(tileAt(i, j));
            shakeQuad(quad, m_randrange, m_shatterZ);
            grid->setTile(tileAt(i, j), quad);
        }
    }
    m_once = true;
}

// ---------------------------------------------------------------------------------------------------------
// Shuffle

SGShuffleTiles* SGShuffleTiles::create(float duration, const SGSize& gridSize, int seed) {
    return sgCreateAction<SGShuffleTiles>(
        [&](SGShuffleTiles* a) { return a->initWithDuration(duration, gridSize, seed); });
}

bool SGShuffleTiles::initWithDuration(float duration, const SGSize& gridSize, int seed) {
    if (!SGTiledGrid3DAction::initWithDuration(duration, gridSize)) return false;
    m_seed = seed;
    m_tilesCount = 0;
    // Clearing here drops any order left from earlier use; startWithTarget rebuilds both tables.
    m_tilesOrder.clear();
    m_tiles.clear();
    return true;
}

SGObject* SGShuffleTiles::copyWithZone(SGZone* zone) {
    SGCopyInto<SGShuffleTiles> copy(zone);
    SGGridAction::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_gridSize, m_seed);
    return copy.object();
}

void SGShuffleTiles::shuffle(unsigned int* array, unsigned int count) {
    // A null array is skipped; the effects themselves build their order through shuffledOrder.
    if (array != nullptr) shuffleArray(array, count);
}

void SGShuffleTiles::startWithTarget(SGNode* target) {
    SGTiledGrid3DAction::startWithTarget(target);
    const auto columns = static_cast<unsigned int>(m_gridSize.width);
    const auto rows = static_cast<unsigned int>(m_gridSize.height);
    // The counts come from the action's size, which isOwnGrid requires the grid to share, so the
    // table lines up with the grid's tiles.
    m_tilesCount = columns * rows;
    // Rebuilt (not added to) at every start.
    m_tilesOrder = shuffledOrder(m_seed, m_tilesCount);
    m_tiles.clear();
    m_tiles.reserve(m_tilesCount);
    for (unsigned int i = 0; i < columns; ++i) {
        for (unsigned int j = 0; j < rows; ++j) {
            // Slot i * rows + j is sent to cell n of the shuffled order, and delta is the move in
            // whole tiles. With 2 rows, tile (1, 0) is slot 2; if order[2] is 1, it goes to (0, 1)
            // with delta (-1, 1).
            const unsigned int n = m_tilesOrder[i * rows + j];
            SGShuffleTile tile;
            tile.position = tile.startPosition = tileAt(i, j);
            tile.delta = SGSize(static_cast<float>(n / rows) - static_cast<float>(i),
                                static_cast<float>(n % rows) - static_cast<float>(j));
            m_tiles.push_back(tile);
        }
    }
}

void SGShuffleTiles::placeTile(const SGPoint& position, const SGShuffleTile& tile) {
    SGTiledGrid3D* grid = tiledGrid();
    if (grid == nullptr) return;
    sgQuad3 quad = grid->restTile(position);
    const SGPoint& step = grid->getStep();
    // position holds the current share of delta, not a grid coordinate. It is scaled by one cell
    // in points, cut toward zero to whole units, and added to the tile's rest corners. Delta (-1,
    // 1) at t 0.5 with a step of (40, 30) moves the tile by (-20, 15).
    const auto ox = static_cast<float>(static_cast<int>(tile.position.x * step.x));
    const auto oy = static_cast<float>(static_cast<int>(tile.position.y * step.y));
    for (sgmVec3* v : {&quad.bl, &quad.br, &quad.tl, &quad.tr}) {
        v->x += ox;
        v->y += oy;
    }
    grid->setTile(position, quad);
}

void SGShuffleTiles::update(float t) {
    if (tiledGrid() == nullptr) return;
    for (SGShuffleTile& tile : m_tiles) {
        // At t 0 every tile is at rest; at t 1 every tile has moved its full delta and sits on its
        // target cell.
        tile.position = SGPoint(tile.delta.width * t, tile.delta.height * t);
        placeTile(tile.startPosition, tile);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Fade-out sweeps

SGFadeOutTRTiles* SGFadeOutTRTiles::create(float duration, const SGSize& gridSize) {
    return sgCreateAction<SGFadeOutTRTiles>(
        [&](SGFadeOutTRTiles* a) { return a->initWithDuration(duration, gridSize); });
}

SGObject* SGFadeOutTRTiles::copyWithZone(SGZone* zone) {
    SGCopyInto<SGFadeOutTRTiles> copy(zone);
    SGGridAction::copyWithZone(copy.zone());
    return copy.object();
}

float SGFadeOutTRTiles::testFunc(const SGSize& pos, float t) {
    // The sixth power of the tile's column + row over the front, grid size * t. On a 4 x 4 grid at
    // t 0.5 the front is 4: tile (0, 0) gives 0, tile (1, 1) gives (2 / 4)^6 = 0.015625, and tile
    // (3, 3) gives more than 1.
    const SGSize n = m_gridSize * t;
    // At t 0 the front is 0; returning 1 avoids the division and keeps every tile whole.
    if (n.width + n.height == 0.f) return 1.f;
    return std::pow((pos.width + pos.height) / (n.width + n.height), 6.f);
}

void SGFadeOutTRTiles::turnOnTile(const SGPoint& pos) {
    setTile(pos, restTile(pos));
}

void SGFadeOutTRTiles::turnOffTile(const SGPoint& pos) {
    // An emptied tile has all four corners at (0, 0, 0), so it collapses to a single point.
    setTile(pos, sgQuad3{});
}

void SGFadeOutTRTiles::transformTile(const SGPoint& pos, float distance) {
    SGTiledGrid3D* grid = tiledGrid();
    if (grid == nullptr) return;
    sgQuad3 quad = grid->restTile(pos);
    // Each corner is pulled toward the tile's centre by half a cell times (1 - distance). At
    // distance 0.015625, a 40-point cell loses about 19.7 points from each side and leaves a
    // sliver; at distance 1 nothing moves.
    const SGPoint step = grid->getStep() * 0.5f * (1.f - distance);
    quad.bl.x += step.x;
    quad.bl.y += step.y;
    quad.br.x -= step.x;
    quad.br.y += step.y;
    quad.tl.x += step.x;
    quad.tl.y -= step.y;
    quad.tr.x -= step.x;
    quad.tr.y -= step.y;
    grid->setTile(pos, quad);
}

void SGFadeOutTRTiles::update(float t) {
    if (tiledGrid() == nullptr) return;
    const auto columns = static_cast<unsigned int>(m_gridSize.width);
    const auto rows = static_cast<unsigned int>(m_gridSize.height);
    for (unsigned int i = 0; i < columns; ++i) {
        for (unsigned int j = 0; j < rows; ++j) {
            const float distance = testFunc(SGSize(static_cast<float>(i), static_cast<float>(j)), t);
            // A distance of 0 empties the tile, values below 1 shrink it, and 1 or more restores
            // its rest shape; every tile is rewritten on each update.
            if (distance == 0.f) {
                turnOffTile(tileAt(i, j));
            } else if (distance < 1.f) {
                transformTile(tileAt(i, j), distance);
            } else {
                turnOnTile(tileAt(i, j));
            }
        }
    }
}

SGFadeOutBLTiles* SGFadeOutBLTiles::create(float duration, const SGSize& gridSize) {
    return sgCreateAction<SGFadeOutBLTiles>(
        [&](SGFadeOutBLTiles* a) { return a->initWithDuration(duration, gridSize); });
}

SGObject* SGFadeOutBLTiles::copyWithZone(SGZone* zone) {
    SGCopyInto<SGFadeOutBLTiles> copy(zone);
    SGGridAction::copyWithZone(copy.zone());
    return copy.object();
}

float SGFadeOutBLTiles::testFunc(const SGSize& pos, float t) {
    // The inverse ratio: the front, grid size * (1 - t), over the tile's column + row, so tiles
    // far from (0, 0) go first. On a 4 x 4 grid at t 0.5, tile (3, 3) gives (4 / 6)^6, about
    // 0.088. At t 1 every tile but (0, 0) reads 0; tile (0, 0) always reads 1, which also avoids
    // dividing by zero.
    const SGSize n = m_gridSize * (1.f - t);
    if (pos.width + pos.height == 0.f) return 1.f;
    return std::pow((n.width + n.height) / (pos.width + pos.height), 6.f);
}

SGFadeOutUpTiles* SGFadeOutUpTiles::create(float duration, const SGSize& gridSize) {
    return sgCreateAction<SGFadeOutUpTiles>(
        [&](SGFadeOutUpTiles* a) { return a->initWithDuration(duration, gridSize); });
}

SGObject* SGFadeOutUpTiles::copyWithZone(SGZone* zone) {
    SGCopyInto<SGFadeOutUpTiles> copy(zone);
    SGGridAction::copyWithZone(copy.zone());
    return copy.object();
}

float SGFadeOutUpTiles::testFunc(const SGSize& pos, float t) {
    // The same sweep by row only: row j against rows * t, so the lowest rows empty first; row 0
    // reads 0 as soon as the front is above 0.
    const SGSize n = m_gridSize * t;
    if (n.height == 0.f) return 1.f;
    return std::pow(pos.height / n.height, 6.f);
}

void SGFadeOutUpTiles::transformTile(const SGPoint& pos, float distance) {
    SGTiledGrid3D* grid = tiledGrid();
    if (grid == nullptr) return;
    sgQuad3 quad = grid->restTile(pos);
    // Only the height shrinks: bottom corners rise and top corners drop by half a cell height
    // times (1 - distance), and the full width is kept.
    const float dy = (1.f - distance) * (grid->getStep().y * 0.5f);
    quad.bl.y += dy;
    quad.br.y += dy;
    quad.tl.y -= dy;
    quad.tr.y -= dy;
    grid->setTile(pos, quad);
}

SGFadeOutDownTiles* SGFadeOutDownTiles::create(float duration, const SGSize& gridSize) {
    return sgCreateAction<SGFadeOutDownTiles>(
        [&](SGFadeOutDownTiles* a) { return a->initWithDuration(duration, gridSize); });
}

SGObject* SGFadeOutDownTiles::copyWithZone(SGZone* zone) {
    SGCopyInto<SGFadeOutDownTiles> copy(zone);
    SGGridAction::copyWithZone(copy.zone());
    return copy.object();
}

float SGFadeOutDownTiles::testFunc(const SGSize& pos, float t) {
    // Rows against rows * (1 - t): the highest rows go first, while row 0 always reads 1 and stays
    // whole.
    const SGSize n = m_gridSize * (1.f - t);
    if (pos.height == 0.f) return 1.f;
    return std::pow(n.height / pos.height, 6.f);
}

// ---------------------------------------------------------------------------------------------------------
// Turn off tiles

SGTurnOffTiles* SGTurnOffTiles::create(float duration, const SGSize& gridSize) {
    // Seed 0 is not the -1 that skips seeding, so this form reseeds rand with 0 and gives the same
    // order at every start.
    return create(duration, gridSize, 0);
}

SGTurnOffTiles* SGTurnOffTiles::create(float duration, const SGSize& gridSize, int seed) {
    return sgCreateAction<SGTurnOffTiles>(
        [&](SGTurnOffTiles* a) { return a->initWithDuration(duration, gridSize, seed); });
}

bool SGTurnOffTiles::initWithDuration(float duration, const SGSize& gridSize, int seed) {
    if (!SGTiledGrid3DAction::initWithDuration(duration, gridSize)) return false;
    m_seed = seed;
    m_tilesCount = 0;
    m_tilesOrder.clear();
    return true;
}

SGObject* SGTurnOffTiles::copyWithZone(SGZone* zone) {
    SGCopyInto<SGTurnOffTiles> copy(zone);
    SGGridAction::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_gridSize, m_seed);
    return copy.object();
}

void SGTurnOffTiles::shuffle(unsigned int* array, unsigned int count) {
    if (array != nullptr) shuffleArray(array, count);
}

void SGTurnOffTiles::turnOnTile(const SGPoint& pos) {
    setTile(pos, restTile(pos));
}

void SGTurnOffTiles::turnOffTile(const SGPoint& pos) {
    setTile(pos, sgQuad3{});
}

void SGTurnOffTiles::startWithTarget(SGNode* target) {
    SGTiledGrid3DAction::startWithTarget(target);
    m_tilesCount = static_cast<unsigned int>(m_gridSize.width) * static_cast<unsigned int>(m_gridSize.height);
    // Rebuilt at each start, with the count taken from the action's size.
    m_tilesOrder = shuffledOrder(m_seed, m_tilesCount);
}

void SGTurnOffTiles::update(float t) {
    if (tiledGrid() == nullptr) return;
    const auto rows = static_cast<unsigned int>(m_gridSize.height);
    // The first floor(count * t) tiles of the shuffled order are off: with 12 tiles at t 0.5,
    // order[0] .. order[5] turn off. Every tile is rewritten on each update, so a lower t turns
    // tiles back on.
    const auto off = static_cast<unsigned int>(static_cast<float>(m_tilesCount) * t);
    for (unsigned int k = 0; k < m_tilesCount; ++k) {
        const unsigned int n = m_tilesOrder[k];
        // Decodes the column-major index: with 3 rows, n 7 is column 2, row 1.
        const SGPoint pos = tileAt(n / rows, n % rows);
        if (k < off) {
            turnOffTile(pos);
        } else {
            turnOnTile(pos);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Waves and jumps

SGWavesTiles3D* SGWavesTiles3D::create(float duration, const SGSize& gridSize, unsigned int waves, float amplitude) {
    return sgCreateAction<SGWavesTiles3D>(
        [&](SGWavesTiles3D* a) { return a->initWithDuration(duration, gridSize, waves, amplitude); });
}

bool SGWavesTiles3D::initWithDuration(float duration, const SGSize& gridSize, unsigned int waves, float amplitude) {
    if (!SGTiledGrid3DAction::initWithDuration(duration, gridSize)) return false;
    m_waves = waves;
    m_amplitude = amplitude;
    m_amplitudeRate = 1.f;
    return true;
}

SGObject* SGWavesTiles3D::copyWithZone(SGZone* zone) {
    SGCopyInto<SGWavesTiles3D> copy(zone);
    SGGridAction::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_gridSize, m_waves, m_amplitude);
    return copy.object();
}

void SGWavesTiles3D::update(float t) {
    SGTiledGrid3D* grid = tiledGrid();
    if (grid == nullptr) return;
    // Over the duration the phase runs through waves full turns.
    const float phase = t * kPi * static_cast<float>(m_waves) * 2.f;
    for (unsigned int i = 0; i < grid->columns(); ++i) {
        for (unsigned int j = 0; j < grid->rows(); ++j) {
            sgQuad3 quad = grid->restTile(tileAt(i, j));
            // z depends on the tile's bottom-left rest corner in points, so tiles are offset in
            // phase by 0.01 radians per point of x + y. All four corners get that z, replacing the
            // rest z, so each tile stays flat and rises and falls whole. Init sets m_amplitudeRate
            // to 1.
            const float z = m_amplitudeRate * (m_amplitude * std::sin(phase + (quad.bl.y + quad.bl.x) * 0.01f));
            quad.bl.z = quad.br.z = quad.tl.z = quad.tr.z = z;
            grid->setTile(tileAt(i, j), quad);
        }
    }
}

SGJumpTiles3D* SGJumpTiles3D::create(float duration, const SGSize& gridSize, unsigned int jumps, float amplitude) {
    return sgCreateAction<SGJumpTiles3D>(
        [&](SGJumpTiles3D* a) { return a->initWithDuration(duration, gridSize, jumps, amplitude); });
}

bool SGJumpTiles3D::initWithDuration(float duration, const SGSize& gridSize, unsigned int jumps, float amplitude) {
    if (!SGTiledGrid3DAction::initWithDuration(duration, gridSize)) return false;
    m_jumps = jumps;
    m_amplitude = amplitude;
    m_amplitudeRate = 1.f;
    return true;
}

SGObject* SGJumpTiles3D::copyWithZone(SGZone* zone) {
    SGCopyInto<SGJumpTiles3D> copy(zone);
    SGGridAction::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_gridSize, m_jumps, m_amplitude);
    return copy.object();
}

void SGJumpTiles3D::update(float t) {
    SGTiledGrid3D* grid = tiledGrid();
    if (grid == nullptr) return;
    const auto jumps = static_cast<float>(m_jumps);
    const float s1 = m_amplitudeRate * (m_amplitude * std::sin(t * kPi * jumps * 2.f));
    // s2 is s1 half a turn later, so it equals -s1: with 2 jumps at t 0.125, s1 is the amplitude
    // and s2 its negative.
    const float s2 = m_amplitudeRate * (m_amplitude * std::sin((t * jumps * 2.f + 1.f) * kPi));
    for (unsigned int i = 0; i < grid->columns(); ++i) {
        for (unsigned int j = 0; j < grid->rows(); ++j) {
            sgQuad3 quad = grid->restTile(tileAt(i, j));
            // Tiles alternate like a chessboard, so each tile's side neighbours move opposite to
            // it; dz is added to the rest z rather than replacing it.
            const float dz = (i + j) % 2 == 0 ? s1 : s2;
            quad.bl.z += dz;
            quad.br.z += dz;
            quad.tl.z += dz;
            quad.tr.z += dz;
            grid->setTile(tileAt(i, j), quad);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Split rows and columns

SGSplitRows* SGSplitRows::create(float duration, unsigned int rows) {
    return sgCreateAction<SGSplitRows>([&](SGSplitRows* a) { return a->initWithDuration(duration, rows); });
}

bool SGSplitRows::initWithDuration(float duration, unsigned int rows) {
    // m_rows is stored before the size check, so it holds the value even when init fails; the grid
    // is one column wide with one tile per row.
    m_rows = rows;
    return SGTiledGrid3DAction::initWithDuration(duration, SGSize(1.f, static_cast<float>(rows)));
}

SGObject* SGSplitRows::copyWithZone(SGZone* zone) {
    SGCopyInto<SGSplitRows> copy(zone);
    SGGridAction::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_rows);
    return copy.object();
}

void SGSplitRows::startWithTarget(SGNode* target) {
    SGTiledGrid3DAction::startWithTarget(target);
    // The window size is read once at start, so a resize during the action is not picked up.
    m_winSize = winSizeInPixels();
}

void SGSplitRows::update(float t) {
    if (tiledGrid() == nullptr) return;
    for (unsigned int j = 0; j < m_rows; ++j) {
        sgQuad3 quad = restTile(tileAt(0, j));
        float dx = m_winSize.width * t;
        // Even rows slide left and odd rows right, each by the window width times t, so at t 1
        // every row has moved a full window width.
        if (j % 2 == 0) dx = -dx;
        quad.bl.x += dx;
        quad.br.x += dx;
        quad.tl.x += dx;
        quad.tr.x += dx;
        setTile(tileAt(0, j), quad);
    }
}

SGSplitCols* SGSplitCols::create(float duration, unsigned int columns) {
    return sgCreateAction<SGSplitCols>([&](SGSplitCols* a) { return a->initWithDuration(duration, columns); });
}

bool SGSplitCols::initWithDuration(float duration, unsigned int columns) {
    m_columns = columns;
    // The grid is one row high with one tile per column; m_columns is stored before the size
    // check.
    return SGTiledGrid3DAction::initWithDuration(duration, SGSize(static_cast<float>(columns), 1.f));
}

SGObject* SGSplitCols::copyWithZone(SGZone* zone) {
    SGCopyInto<SGSplitCols> copy(zone);
    SGGridAction::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_columns);
    return copy.object();
}

void SGSplitCols::startWithTarget(SGNode* target) {
    SGTiledGrid3DAction::startWithTarget(target);
    m_winSize = winSizeInPixels();
}

void SGSplitCols::update(float t) {
    if (tiledGrid() == nullptr) return;
    for (unsigned int i = 0; i < m_columns; ++i) {
        sgQuad3 quad = restTile(tileAt(i, 0));
        float dy = m_winSize.height * t;
        // Even columns slide down and odd columns up, each by the window height times t.
        if (i % 2 == 0) dy = -dy;
        quad.bl.y += dy;
        quad.br.y += dy;
        quad.tl.y += dy;
        quad.tr.y += dy;
        setTile(tileAt(i, 0), quad);
    }
}

}  // namespace sg2d
