/*
 * Implements the menu layer, which claims single touches at menu priority, finds the item under a
 * finger and drives that item's select, unselect and activate calls, tracking one touch at a time.
 * onTouchBegan moves the menu from waiting to tracking, and it returns to waiting when the touch
 * ends, is cancelled or the menu exits. m_selectedItem holds a retained reference to the tracked
 * item throughout. Handlers retain an item around its callbacks, because a callback may remove the
 * item and so clear m_selectedItem. The layout functions place children around the menu's origin,
 * either in one line or in a grid whose row or column counts come from variadic ints or from an
 * array of SGInteger values.
 */
#include "SGMenu.h"

#include <algorithm>
#include <cmath>

#include "SGArray.h"
#include "SGDirector.h"
#include "SGMenuItem.h"
#include "SGTouch.h"
#include "SGTouchDispatcher.h"
#include "SGValues.h"

namespace sg2d {

namespace {

// max(a, b) that keeps a when b is not a number.
float keepMax(float a, float b) { return std::isnan(b) ? a : std::max(a, b); }

// Children of the menu in child order (the walk stops at the first null place).
std::vector<SGNode*> childNodes(SGArray* children) {
    // Copies the children into a vector so the layouts and the hit test walk a fixed list; a null
    // place ends the list early, and a null array gives an empty one.
    std::vector<SGNode*> nodes;
    if (children == nullptr) return nodes;
    for (unsigned int i = 0; i < children->count(); ++i) {
        auto* child = static_cast<SGNode*>(children->objectAtIndex(i));
        if (child == nullptr) break;
        nodes.push_back(child);
    }
    return nodes;
}

// Counts of a grid layout with the empty lines dropped, and the number of children they cover.
std::vector<unsigned int> usableCounts(SGArray* array, size_t children, size_t* covered) {
    // Drops non-integer elements and counts of zero or less, so no row or column ever starts
    // empty. Example: counts 2, 0, 3 with four children give {2, 3} and covered 4, and the second
    // row then holds only two of its three.
    std::vector<unsigned int> counts;
    size_t total = 0;
    if (array != nullptr) {
        for (SGObject* object : *array) {
            auto* value = dynamic_cast<SGInteger*>(object);
            if (value == nullptr || value->getValue() <= 0) continue;
            counts.push_back(static_cast<unsigned int>(value->getValue()));
            total += counts.back();
        }
    }
    *covered = std::min(total, children);
    return counts;
}

// Takes the leading count and then further int arguments until a 0 is read; a leading 0 gives an
// empty array and reads no more arguments.
SGArray* countsFromList(int count, va_list args) {
    SGArray* counts = SGArray::create();
    for (int next = count; next != 0; next = va_arg(args, int)) counts->addObject(SGInteger::create(next));
    return counts;
}

}  // namespace

// Unlike usableCounts, keeps every element: a non-SGInteger becomes 0, so the vector has one entry
// per array element in the same order.
std::vector<unsigned int> sgArrayToUIntVector(SGArray* array) {
    std::vector<unsigned int> counts;
    if (array == nullptr) return counts;
    for (SGObject* object : *array) {
        auto* value = dynamic_cast<SGInteger*>(object);
        counts.push_back(value != nullptr ? static_cast<unsigned int>(value->getValue()) : 0u);
    }
    return counts;
}

// Drops the reference setSelectedItem took on the tracked item.
SGMenu::~SGMenu() { SG_SAFE_RELEASE(m_selectedItem); }

SGMenu* SGMenu::create() { return createWithArray(nullptr); }

SGMenu* SGMenu::createWithItems(SGMenuItem* item, ...) {
    va_list args;
    va_start(args, item);
    SGMenu* menu = createWithItemList(item, args);
    va_end(args);
    return menu;
}

SGMenu* SGMenu::createWithItemList(SGMenuItem* item, va_list args) {
    SGArray* items = SGArray::create();
    // Gathers items until the first null argument; a null first item gives an empty array and so
    // an empty menu.
    for (SGMenuItem* next = item; next != nullptr; next = va_arg(args, SGMenuItem*)) items->addObject(next);
    return createWithArray(items);
}

// The explicit null ends the variadic list after the single item.
SGMenu* SGMenu::createWithItem(SGMenuItem* item) { return createWithItems(item, nullptr); }

SGMenu* SGMenu::createWithArray(SGArray* items) {
    auto* menu = new SGMenu();
    // A failed init deletes the menu directly, since it was never autoreleased; success hands it
    // to the autorelease pool.
    if (!menu->initWithArray(items)) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

bool SGMenu::init() { return initWithArray(nullptr); }

bool SGMenu::initWithArray(SGArray* items) {
    if (!SGLayer::init()) return false;
    // The menu takes single touches at the menu priority instead of the layer defaults of
    // all-at-once at priority 0.
    setTouchPriority(kSGMenuHandlerPriority);
    setTouchMode(kSGTouchesOneByOne);
    setTouchEnabled(true);
    m_enabled = true;
    // The menu fills the window and sits at its centre; the layouts below place children around
    // the menu's own origin (0, 0).
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(SGPoint(0.5f, 0.5f));
    const SGSize size = SGDirector::sharedDirector()->getWinSize();
    setContentSize(size);
    setPosition(SGPoint(size.width / 2, size.height / 2));
    if (items != nullptr) {
        // Items get rising z orders in array order; a null element stops the adding, and later
        // elements are ignored.
        int z = 0;
        for (unsigned int i = 0; i < items->count(); ++i) {
            auto* item = static_cast<SGNode*>(items->objectAtIndex(i));
            if (item == nullptr) break;
            addChildWithZOrder(item, z++);
        }
    }
    // Starts with no tracked item and in the waiting state that onTouchBegan requires.
    setSelectedItem(nullptr);
    m_state = kSGMenuStateWaiting;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

bool SGMenu::isEnabled() { return m_enabled; }
void SGMenu::setEnabled(bool enabled) { m_enabled = enabled; }

void SGMenu::setSelectedItem(SGMenuItem* item) {
    // Retaining the new item before releasing the old one keeps a repeated set of the same item
    // from freeing it in between.
    SG_SAFE_RETAIN(item);
    SG_SAFE_RELEASE(m_selectedItem);
    m_selectedItem = item;
}

void SGMenu::removeChildWithCleanup(SGNode* child, bool cleanup) {
    // Clears tracking only when the removed child is the tracked item; removing any other child
    // leaves tracking alone.
    if (child != nullptr && child == m_selectedItem) setSelectedItem(nullptr);
    SGLayerRGBA::removeChildWithCleanup(child, cleanup);
}

void SGMenu::removeAllChildrenWithCleanup(bool cleanup) {
    setSelectedItem(nullptr);
    SGLayerRGBA::removeAllChildrenWithCleanup(cleanup);
}

void SGMenu::onExit() {
    // Only a menu that leaves mid-touch needs this cleanup. The item is unselected so it does not
    // stay highlighted, and the extra retain keeps it alive after setSelectedItem(nullptr) drops
    // the menu's reference and before unselect runs.
    if (m_state == kSGMenuStateTrackingTouch) {
        if (SGMenuItem* item = m_selectedItem) {
            item->retain();
            setSelectedItem(nullptr);
            item->unselect();
            item->release();
        }
        m_state = kSGMenuStateWaiting;
    }
    SGLayerRGBA::onExit();
}

void SGMenu::registerWithTouchDispatcher() {
    // Registers as a targeted delegate at the stored touch priority, which initWithArray sets to
    // kSGMenuHandlerPriority; without a dispatcher nothing is registered.
    if (SGTouchDispatcher* dispatcher = SGDirector::sharedDirector()->getTouchDispatcher()) {
        dispatcher->addTargetedDelegate(this, getTouchPriority(), true);
    }
}

void SGMenu::setHandlerPriority(int priority) {
    if (SGTouchDispatcher* dispatcher = SGDirector::sharedDirector()->getTouchDispatcher()) {
        dispatcher->setPriority(priority, this);
    }
}

bool SGMenu::onTouchBegan(SGTouch* touch, SGEvent*) {
    // The touch stays unclaimed while another touch is being tracked, while the menu is hidden or
    // disabled, or while any ancestor is hidden.
    if (m_state != kSGMenuStateWaiting || !m_visible || !m_enabled) return false;
    for (SGNode* ancestor = m_parent; ancestor != nullptr; ancestor = ancestor->getParent()) {
        if (!ancestor->isVisible()) return false;
    }
    // The hit item becomes the tracked one even when it is null; returning false then leaves the
    // touch unclaimed.
    setSelectedItem(itemForTouch(touch));
    if (m_selectedItem == nullptr) return false;
    m_state = kSGMenuStateTrackingTouch;
    m_selectedItem->select();
    return true;
}

void SGMenu::onTouchMoved(SGTouch* touch, SGEvent*) {
    // Sliding off an item unselects it, and sliding onto another selects that one. Sliding onto
    // empty space leaves nothing tracked, so a later end activates nothing. The old item is
    // retained around unselect because its callback may remove it, which releases the menu's
    // reference.
    SGMenuItem* item = itemForTouch(touch);
    if (item == m_selectedItem) return;
    if (SGMenuItem* old = m_selectedItem) {
        old->retain();
        old->unselect();
        old->release();
    }
    setSelectedItem(item);
    if (m_selectedItem != nullptr) m_selectedItem->select();
}

void SGMenu::onTouchEnded(SGTouch*, SGEvent*) {
    if (SGMenuItem* item = m_selectedItem) {
        // Kept alive across its own callbacks, which may remove it or the whole menu.
        item->retain();
        item->unselect();
        // Unselecting may have removed it; only an item still in the menu is activated.
        if (item == m_selectedItem) item->activate();
        item->release();
    }
    // The tracked item is not cleared here; the next onTouchBegan replaces it.
    m_state = kSGMenuStateWaiting;
}

void SGMenu::onTouchCancelled(SGTouch*, SGEvent*) {
    // Works like an end without activation: the item loses its highlight and the menu waits again.
    if (SGMenuItem* item = m_selectedItem) {
        item->retain();
        item->unselect();
        item->release();
    }
    m_state = kSGMenuStateWaiting;
}

SGMenuItem* SGMenu::itemForTouch(SGTouch* touch) {
    // Returns null for a null touch or for a menu without children.
    if (touch == nullptr || m_children == nullptr || m_children->count() == 0) return nullptr;
    const SGPoint location = touch->getLocation();
    for (SGNode* child : childNodes(m_children)) {
        auto* item = dynamic_cast<SGMenuItem*>(child);
        if (item == nullptr || !item->isVisible() || !item->isEnabled()) continue;
        // The touch is tested in the item's own space against its content size, edges included.
        // Example: an item 100 by 40 accepts local points from (0, 0) to (100, 40). Children that
        // are not menu items, or are hidden or disabled, are skipped.
        const SGPoint local = item->convertToNodeSpace(location);
        const SGSize& size = item->getContentSize();
        if (local.x >= 0 && local.x <= size.width && local.y >= 0 && local.y <= size.height) return item;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Layouts

void SGMenu::alignItemsVertically() { alignItemsVerticallyWithPadding(5.f); }

// total is the sum of the scaled heights plus padding between neighbours; it starts at -padding so
// n children get n-1 gaps. Example: heights 20 and 30 with padding 5 give total 55, so y starts at
// 27.5, the first child is centred at 17.5 and the second at -12.5.
void SGMenu::alignItemsVerticallyWithPadding(float padding) {
    const std::vector<SGNode*> nodes = childNodes(m_children);
    float total = -padding;
    for (SGNode* child : nodes) total += child->getContentSize().height * child->getScaleY() + padding;
    float y = total / 2.f;
    for (SGNode* child : nodes) {
        const float h = child->getContentSize().height * child->getScaleY();
        child->setPosition(SGPoint(0.f, y - h / 2.f));
        y -= h + padding;
    }
}

void SGMenu::alignItemsHorizontally() { alignItemsHorizontallyWithPadding(5.f); }

// Mirrors the vertical layout along x, left to right. Example: widths 20 and 30 with padding 5
// centre the children at -17.5 and 12.5.
void SGMenu::alignItemsHorizontallyWithPadding(float padding) {
    const std::vector<SGNode*> nodes = childNodes(m_children);
    float total = -padding;
    for (SGNode* child : nodes) total += child->getContentSize().width * child->getScaleX() + padding;
    float x = -total / 2.f;
    for (SGNode* child : nodes) {
        const float w = child->getContentSize().width * child->getScaleX();
        child->setPosition(SGPoint(x + w / 2.f, 0.f));
        x += w + padding;
    }
}

void SGMenu::alignItemsInColumns(int count, ...) {
    va_list args;
    va_start(args, count);
    alignItemsInColumnsWithList(count, args);
    va_end(args);
}

void SGMenu::alignItemsInColumnsWithList(int count, va_list args) {
    // Converts the variadic counts to an array first, so the list form and the array form share
    // one layout.
    alignItemsInColumnsWithArray(countsFromList(count, args));
}

// Lays rows out top to bottom. Each row is spread evenly across the window width, and the children
// within a row share a top edge.
void SGMenu::alignItemsInColumnsWithArray(SGArray* countArray) {
    const std::vector<SGNode*> all = childNodes(m_children);
    size_t covered = 0;
    const std::vector<unsigned int> rows = usableCounts(countArray, all.size(), &covered);
    const std::vector<SGNode*> nodes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(covered));
    const SGSize win = SGDirector::sharedDirector()->getWinSize();

    // First pass: the block height is the sum of each completed row's tallest child plus 5 between
    // rows, starting at -5. Example: rows whose tallest children are 30 and 40 give -5 + 35 + 45 =
    // 75. rows[row] stays in range because covered never exceeds the total of the counts.
    int height = -5;
    unsigned int row = 0, rowHeight = 0, columnsOccupied = 0;
    for (SGNode* child : nodes) {
        const unsigned int rowColumns = rows[row];
        rowHeight = static_cast<unsigned int>(keepMax(float(rowHeight), child->getContentSize().height));
        ++columnsOccupied;
        if (columnsOccupied >= rowColumns) {
            height += static_cast<int>(rowHeight) + 5;
            columnsOccupied = 0;
            rowHeight = 0;
            ++row;
        }
    }

    // Counts that cover the children leave nothing occupied here; a short last row must not leak into the
    // placement.
    row = 0;
    rowHeight = 0;
    columnsOccupied = 0;
    unsigned int rowColumns = 0;
    float w = 0.f, x = 0.f;
    // The top of the block sits half its height above the origin, using integer division: 75 gives
    // 37.
    float y = static_cast<float>(height / 2);
    for (SGNode* child : nodes) {
        if (rowColumns == 0) {
            rowColumns = rows[row];
            // A row of n children splits the width into n + 1 equal gaps. Example: width 480 and 3
            // children give w = 120 and x at 120, 240 and 360, which become -120, 0 and 120 after
            // the shift by half the window.
            w = win.width / float(rowColumns + 1);
            x = w;
        }
        rowHeight = static_cast<unsigned int>(keepMax(float(rowHeight), child->getContentSize().height));
        // Each child is centred half its height below the row's top y, so the children of one row
        // share a top edge.
        child->setPosition(SGPoint(x - win.width / 2.f, y - child->getContentSize().height / 2.f));
        x += w;
        ++columnsOccupied;
        if (columnsOccupied >= rowColumns) {
            // The next row starts below this row's tallest child plus 5.
            y -= float(rowHeight + 5);
            columnsOccupied = 0;
            rowColumns = 0;
            rowHeight = 0;
            ++row;
        }
    }
}

void SGMenu::alignItemsInRows(int count, ...) {
    va_list args;
    va_start(args, count);
    alignItemsInRowsWithList(count, args);
    va_end(args);
}

void SGMenu::alignItemsInRowsWithList(int count, va_list args) {
    alignItemsInRowsWithArray(countsFromList(count, args));
}

// Lays columns out left to right, each a vertical stack. The first pass records each column's
// width and height, and the second pass uses them to place the column.
void SGMenu::alignItemsInRowsWithArray(SGArray* countArray) {
    const std::vector<SGNode*> all = childNodes(m_children);
    size_t covered = 0;
    const std::vector<unsigned int> columns = usableCounts(countArray, all.size(), &covered);
    const std::vector<SGNode*> nodes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(covered));
    const SGSize win = SGDirector::sharedDirector()->getWinSize();

    std::vector<unsigned int> widths;
    std::vector<int> heights;
    // width starts at -10 and gains each completed column's widest child plus 10. columnHeight
    // starts at -5 and gains each child's height plus 5, truncated to int. Example: columns {2, 1}
    // with children 50x20, 60x30 and 70x40 give widths {60, 70}, heights {55, 40} and width 140.
    int width = -10, columnHeight = -5;
    unsigned int column = 0, columnWidth = 0, rowsOccupied = 0;
    for (SGNode* child : nodes) {
        const unsigned int columnRows = columns[column];
        columnWidth = static_cast<unsigned int>(keepMax(float(columnWidth), child->getContentSize().width));
        columnHeight += static_cast<int>(child->getContentSize().height + 5.f);
        ++rowsOccupied;
        if (rowsOccupied >= columnRows) {
            widths.push_back(columnWidth);
            heights.push_back(columnHeight);
            width += static_cast<int>(columnWidth) + 10;
            rowsOccupied = 0;
            columnWidth = 0;
            columnHeight = -5;
            ++column;
        }
    }
    // A last column with fewer children than its count is placed by what it holds.
    if (rowsOccupied > 0) {
        widths.push_back(columnWidth);
        heights.push_back(columnHeight);
    }

    column = 0;
    rowsOccupied = 0;
    unsigned int columnRows = 0;
    // The block starts half the total width left of the origin: 140 gives -70.
    float x = static_cast<float>(-(width / 2));
    float y = 0.f;
    float columnWidthF = 0.f;
    for (SGNode* child : nodes) {
        if (columnRows == 0) {
            columnRows = columns[column];
            // Each column starts at its own recorded height. Continuing the example, the first
            // column's children sit at y 55 and 25 before the shift by half the window height.
            y = static_cast<float>(static_cast<unsigned int>(heights[column]));
        }
        columnWidthF = keepMax(columnWidthF, child->getContentSize().width);
        // x is centred on the column's recorded width, which is halved with integer division: the
        // first column centres at -70 + 30 = -40.
        child->setPosition(SGPoint(x + float(widths[column] / 2), y - win.height / 2.f));
        y -= child->getContentSize().height + 10.f;
        ++rowsOccupied;
        if (rowsOccupied >= columnRows) {
            // The next column starts further right by this column's widest child plus 5: -70 + 65
            // = -5, which centres the third child at 30.
            x += float(static_cast<unsigned int>(columnWidthF) + 5);
            rowsOccupied = 0;
            columnRows = 0;
            columnWidthF = 0.f;
            ++column;
        }
    }
}

}  // namespace sg2d
