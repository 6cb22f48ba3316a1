/*
 * Gives grid actions their grid and their access to it, and lets wrapper actions shape another
 * action's amplitude. At start a grid action either keeps the target's grid, when that grid's
 * reuse count is above zero, or asks its kind's getGrid for a new one and installs it active in
 * place of the old one. Each later read or write goes through targetGrid and isOwnGrid, so it
 * touches only a grid of this action's kind and size. The amplitude wrappers retain an inner
 * interval action, start it on the same target and hand it a rate computed from t. SGStopGrid and
 * SGReuseGrid act once, at start, on whatever grid the target holds.
 */
#include "SGGridAction.h"

#include <cmath>

#include "SGActionComposite.h"
#include "SGNode.h"

namespace sg2d {

// ---------------------------------------------------------------------------------------------------------
// SGGridAction

SGGridAction* SGGridAction::create(float duration, const SGSize& gridSize) {
    return sgCreateAction<SGGridAction>([&](SGGridAction* a) { return a->initWithDuration(duration, gridSize); });
}

bool SGGridAction::initWithDuration(float duration, const SGSize& gridSize) {
    // Sizes are checked first: the mesh arrays are sized from them.
    if (!SGGridBase::isWholeGridSize(gridSize)) return false;
    // The size is stored even when the interval part reports failure, and that interval result is
    // what is returned.
    const bool ok = SGActionInterval::initWithDuration(duration);
    m_gridSize = gridSize;
    return ok;
}

// The bare action has no kind of grid, so startWithTarget installs nothing and its updates write
// nothing.
SGGridBase* SGGridAction::getGrid() { return nullptr; }

SGObject* SGGridAction::copyWithZone(SGZone* zone) {
    SGCopyInto<SGGridAction> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    // The copy is rebuilt from this action's duration and grid size, so it goes through the same
    // size check as the original.
    copy.object()->initWithDuration(m_duration, m_gridSize);
    return copy.object();
}

void SGGridAction::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    if (target == nullptr) return;
    SGGridBase* current = dynamic_cast<SGGridBase*>(target->getGrid());
    // A reuse count above zero keeps whatever grid the node holds, even one of another kind or
    // size; no new grid is made, and this method does not change the count itself.
    if (current != nullptr && current->getReuseGrid() > 0) {
        // The grid stays as it is; only one this action can write takes its vertices as the new rest.
        if (current->isActive() && isOwnGrid(current)) current->reuse();
        return;
    }
    SGGridBase* grid = getGrid();
    if (grid == nullptr) return;  // no grid could be made: the node keeps drawing as it is
    // The old grid is switched off first so the director's projection is put back before the new
    // grid takes over; a reused grid never reaches this line.
    if (current != nullptr && current->isActive()) current->setActive(false);
    target->setGrid(grid);
    grid->setActive(true);
}

SGFiniteTimeAction* SGGridAction::reverse() {
    // Plays this same action backward through SGReverseTime instead of building an opposite
    // effect.
    return SGReverseTime::create(this);
}

SGGridBase* SGGridAction::targetGrid() const {
    // The node hands back its grid through the protocol type; dynamic_cast yields null for a grid
    // that is not a SGGridBase.
    return m_target != nullptr ? dynamic_cast<SGGridBase*>(m_target->getGrid()) : nullptr;
}

// Exact float comparison works because accepted sizes are whole numbers of columns and rows; a
// null grid never counts as this action's own.
bool SGGridAction::hasOwnSize(const SGGridBase* grid) const {
    return grid != nullptr && grid->getGridSize().width == m_gridSize.width &&
           grid->getGridSize().height == m_gridSize.height;
}

// ---------------------------------------------------------------------------------------------------------
// SGGrid3DAction

bool SGGrid3DAction::initWithDuration(float duration, const SGSize& gridSize) {
    // The kind's own index limit is checked here; the base then applies the whole-size check and
    // stores the size.
    if (!SGGrid3D::acceptsSize(gridSize)) return false;
    return SGGridAction::initWithDuration(duration, gridSize);
}

// A new grid of this action's size on each call; null when it cannot be made, and startWithTarget
// then leaves the node as it is.
SGGridBase* SGGrid3DAction::getGrid() { return SGGrid3D::create(m_gridSize); }

SGObject* SGGrid3DAction::copyWithZone(SGZone* zone) {
    SGCopyInto<SGGrid3DAction> copy(zone);
    SGGridAction::copyWithZone(copy.zone());
    return copy.object();
}

bool SGGrid3DAction::isOwnGrid(const SGGridBase* grid) const {
    return dynamic_cast<const SGGrid3D*>(grid) != nullptr && hasOwnSize(grid);
}

// Null when the target has no grid, or its grid was replaced by one of another kind or size, for
// instance by a later action; the accessors below then read zeros and write nothing.
SGGrid3D* SGGrid3DAction::grid3D() const {
    SGGridBase* grid = targetGrid();
    return isOwnGrid(grid) ? static_cast<SGGrid3D*>(grid) : nullptr;
}

sgmVec3 SGGrid3DAction::vertex(const SGPoint& position) const {
    SGGrid3D* grid = grid3D();
    return grid != nullptr ? grid->vertex(position) : sgmVec3{0.f, 0.f, 0.f};
}

sgmVec3 SGGrid3DAction::restVertex(const SGPoint& position) const {
    SGGrid3D* grid = grid3D();
    return grid != nullptr ? grid->restVertex(position) : sgmVec3{0.f, 0.f, 0.f};
}

void SGGrid3DAction::setVertex(const SGPoint& position, const sgmVec3& vertex) {
    if (SGGrid3D* grid = grid3D()) grid->setVertex(position, vertex);
}

// ---------------------------------------------------------------------------------------------------------
// SGTiledGrid3DAction

SGTiledGrid3DAction* SGTiledGrid3DAction::create(float duration, const SGSize& gridSize) {
    return sgCreateAction<SGTiledGrid3DAction>(
        [&](SGTiledGrid3DAction* a) { return a->initWithDuration(duration, gridSize); });
}

bool SGTiledGrid3DAction::initWithDuration(float duration, const SGSize& gridSize) {
    if (!SGTiledGrid3D::acceptsSize(gridSize)) return false;
    return SGGridAction::initWithDuration(duration, gridSize);
}

SGGridBase* SGTiledGrid3DAction::getGrid() { return SGTiledGrid3D::create(m_gridSize); }

SGObject* SGTiledGrid3DAction::copyWithZone(SGZone* zone) {
    SGCopyInto<SGTiledGrid3DAction> copy(zone);
    SGGridAction::copyWithZone(copy.zone());
    return copy.object();
}

bool SGTiledGrid3DAction::isOwnGrid(const SGGridBase* grid) const {
    return dynamic_cast<const SGTiledGrid3D*>(grid) != nullptr && hasOwnSize(grid);
}

SGTiledGrid3D* SGTiledGrid3DAction::tiledGrid() const {
    SGGridBase* grid = targetGrid();
    return isOwnGrid(grid) ? static_cast<SGTiledGrid3D*>(grid) : nullptr;
}

sgQuad3 SGTiledGrid3DAction::tile(const SGPoint& position) const {
    SGTiledGrid3D* grid = tiledGrid();
    return grid != nullptr ? grid->tile(position) : sgQuad3{};
}

sgQuad3 SGTiledGrid3DAction::restTile(const SGPoint& position) const {
    SGTiledGrid3D* grid = tiledGrid();
    return grid != nullptr ? grid->restTile(position) : sgQuad3{};
}

void SGTiledGrid3DAction::setTile(const SGPoint& position, const sgQuad3& quad) {
    if (SGTiledGrid3D* grid = tiledGrid()) grid->setTile(position, quad);
}

// ---------------------------------------------------------------------------------------------------------
// Amplitude wrappers

SGAmplitudeAction::~SGAmplitudeAction() {
    SG_SAFE_RELEASE(m_other);
}

bool SGAmplitudeAction::initWithAction(SGAction* action, float duration) {
    auto* inner = dynamic_cast<SGActionInterval*>(action);
    // Only interval actions can be wrapped; anything else, or a failing interval init, makes init
    // fail. The rate goes back to 1 on every init.
    if (inner == nullptr || !SGActionInterval::initWithDuration(duration)) return false;
    m_rate = 1.f;
    sgAssignRetained(m_other, inner);
    return true;
}

void SGAmplitudeAction::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    // The inner action is started on the same target, so it installs or reuses its grid before the
    // wrapper's first update.
    if (m_other != nullptr) m_other->startWithTarget(target);
}

void SGAmplitudeAction::copyInto(SGAmplitudeAction* copy, SGZone* zone) {
    SGActionInterval::copyWithZone(zone);
    // The copy runs a copy of its own: one action object cannot be started on two targets.
    SGObject* inner = m_other != nullptr ? m_other->copyWithZone(nullptr) : nullptr;
    copy->initWithAction(static_cast<SGActionInterval*>(inner), m_duration);
    // initWithAction took its own reference, so the one returned by copyWithZone is let go here.
    SG_SAFE_RELEASE(inner);
    // The rate is set after initWithAction, which resets it to 1.
    copy->m_rate = m_rate;
}

namespace {

template <class Wrapper>
Wrapper* createWrapper(SGAction* action, float duration) {
    return sgCreateAction<Wrapper>([&](Wrapper* w) { return w->initWithAction(action, duration); });
}

template <class Wrapper>
SGFiniteTimeAction* reverseWrapper(SGActionInterval* inner, float duration) {
    // A wrapper around the inner action's reverse, with the same duration and a rate back at 1;
    // null when there is no inner action or it cannot reverse.
    SGFiniteTimeAction* reversed = inner != nullptr ? inner->reverse() : nullptr;
    return reversed != nullptr ? createWrapper<Wrapper>(reversed, duration) : nullptr;
}

}  // namespace

SGAccelDeccelAmplitude* SGAccelDeccelAmplitude::create(SGAction* action, float duration) {
    return createWrapper<SGAccelDeccelAmplitude>(action, duration);
}

void SGAccelDeccelAmplitude::update(float t) {
    // A triangle over the duration: t 0.25 gives 0.5, t 0.5 gives the peak 1, and t 0.75 gives 1 -
    // 0.5 = 0.5.
    float f = t * 2.f;
    if (f > 1.f) f = 1.f - (f - 1.f);
    // The amplitude goes to the base interval's setter, which keeps nothing: the effect runs at its own rate
    // and is not stepped from here.
    if (m_other != nullptr) m_other->setAmplitudeRate(std::pow(f, m_rate));
}

SGObject* SGAccelDeccelAmplitude::copyWithZone(SGZone* zone) {
    SGCopyInto<SGAccelDeccelAmplitude> copy(zone);
    copyInto(copy.object(), copy.zone());
    return copy.object();
}

SGFiniteTimeAction* SGAccelDeccelAmplitude::reverse() {
    return reverseWrapper<SGAccelDeccelAmplitude>(m_other, m_duration);
}

SGAccelAmplitude* SGAccelAmplitude::create(SGAction* action, float duration) {
    return createWrapper<SGAccelAmplitude>(action, duration);
}

void SGAccelAmplitude::update(float t) {
    if (m_other == nullptr) return;
    // Amplitude rises as t to the power of the rate: with rate 2, t 0.5 gives 0.25. The inner
    // action then updates with the same t, so it already sees the new rate.
    m_other->setAmplitudeRate(std::pow(t, m_rate));
    m_other->update(t);
}

SGObject* SGAccelAmplitude::copyWithZone(SGZone* zone) {
    SGCopyInto<SGAccelAmplitude> copy(zone);
    copyInto(copy.object(), copy.zone());
    return copy.object();
}

SGFiniteTimeAction* SGAccelAmplitude::reverse() {
    return reverseWrapper<SGAccelAmplitude>(m_other, m_duration);
}

SGDeccelAmplitude* SGDeccelAmplitude::create(SGAction* action, float duration) {
    return createWrapper<SGDeccelAmplitude>(action, duration);
}

void SGDeccelAmplitude::update(float t) {
    if (m_other == nullptr) return;
    // Amplitude falls from 1 to 0: with rate 2, t 0.25 gives 0.75 squared, 0.5625.
    m_other->setAmplitudeRate(std::pow(1.f - t, m_rate));
    m_other->update(t);
}

SGObject* SGDeccelAmplitude::copyWithZone(SGZone* zone) {
    SGCopyInto<SGDeccelAmplitude> copy(zone);
    copyInto(copy.object(), copy.zone());
    return copy.object();
}

SGFiniteTimeAction* SGDeccelAmplitude::reverse() {
    return reverseWrapper<SGDeccelAmplitude>(m_other, m_duration);
}

// ---------------------------------------------------------------------------------------------------------
// Instant grid actions

SGStopGrid* SGStopGrid::create() {
    return sgCreateAction<SGStopGrid>([](SGStopGrid*) { return true; });
}

void SGStopGrid::startWithTarget(SGNode* target) {
    SGActionInstant::startWithTarget(target);
    SGGridBase* grid = target != nullptr ? dynamic_cast<SGGridBase*>(target->getGrid()) : nullptr;
    // Only an active grid is switched off; an inactive grid or a node without a grid is left
    // alone.
    if (grid != nullptr && grid->isActive()) grid->setActive(false);
}

SGObject* SGStopGrid::copyWithZone(SGZone* zone) {
    SGCopyInto<SGStopGrid> copy(zone);
    SGActionInstant::copyWithZone(copy.zone());
    return copy.object();
}

SGReuseGrid* SGReuseGrid::create(int times) {
    return sgCreateAction<SGReuseGrid>([&](SGReuseGrid* a) { return a->initWithTimes(times); });
}

bool SGReuseGrid::initWithTimes(int times) {
    // Any count is stored as given, including zero or a negative one; startWithTarget adds it to
    // the grid's count.
    m_times = times;
    return true;
}

void SGReuseGrid::startWithTarget(SGNode* target) {
    SGActionInstant::startWithTarget(target);
    SGGridBase* grid = target != nullptr ? dynamic_cast<SGGridBase*>(target->getGrid()) : nullptr;
    // Adds to the grid's count rather than replacing it, and only for an active grid, so counts
    // from several SGReuseGrid actions add up: 1 then 2 gives 3.
    if (grid != nullptr && grid->isActive()) grid->setReuseGrid(grid->getReuseGrid() + m_times);
}

SGObject* SGReuseGrid::copyWithZone(SGZone* zone) {
    SGCopyInto<SGReuseGrid> copy(zone);
    SGActionInstant::copyWithZone(copy.zone());
    copy.object()->initWithTimes(m_times);
    return copy.object();
}

}  // namespace sg2d
