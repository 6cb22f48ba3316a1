// The layer that holds menu items, tracks one finger over them ahead of ordinary layers, and lays them out.
#pragma once

#include <cstdarg>
#include <vector>

#include "SGLayer.h"

namespace sg2d {

class SGMenuItem;

enum SGMenuState : int {
    kSGMenuStateWaiting = 0,
    kSGMenuStateTrackingTouch = 1,
};

// Menus claim touches before every standard layer.
inline constexpr int kSGMenuHandlerPriority = -128;

// The counts of a grid layout in array order (each element an SGInteger); empty for a null array.
std::vector<unsigned int> sgArrayToUIntVector(SGArray* array);

class SGMenu : public SGLayerRGBA {
public:
    ~SGMenu() override;
    static SGMenu* create();
    // The items end at the first null.
    static SGMenu* createWithItems(SGMenuItem* item, ...);
    static SGMenu* createWithItemList(SGMenuItem* item, va_list args);
    static SGMenu* createWithItem(SGMenuItem* item);
    static SGMenu* createWithArray(SGArray* items);

    bool init() override;
    bool initWithArray(SGArray* items);

    virtual bool isEnabled();
    virtual void setEnabled(bool enabled);

    // Every removal forgets the tracked item, so a later move or end never reaches a removed one.
    void removeChildWithCleanup(SGNode* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void onExit() override;
    bool onTouchBegan(SGTouch* touch, SGEvent* event) override;
    void onTouchMoved(SGTouch* touch, SGEvent* event) override;
    void onTouchEnded(SGTouch* touch, SGEvent* event) override;
    void onTouchCancelled(SGTouch* touch, SGEvent* event) override;
    void registerWithTouchDispatcher() override;

    // Moves the registration to another priority; the stored touch priority stays.
    void setHandlerPriority(int priority);
    // The first visible, enabled item under the touch, in child order.
    SGMenuItem* itemForTouch(SGTouch* touch);

    void alignItemsVertically();
    void alignItemsVerticallyWithPadding(float padding);
    void alignItemsHorizontally();
    void alignItemsHorizontallyWithPadding(float padding);
    // Counts per row from the top, ending at 0. Children past the counts stay where they are; rows of 0 are
    // skipped.
    void alignItemsInColumns(int count, ...);
    void alignItemsInColumnsWithList(int count, va_list args);
    void alignItemsInColumnsWithArray(SGArray* counts);
    // Counts per column from the left, ending at 0; the same rules.
    void alignItemsInRows(int count, ...);
    void alignItemsInRowsWithList(int count, va_list args);
    void alignItemsInRowsWithArray(SGArray* counts);

    int getState() const { return m_state; }
    SGMenuItem* getSelectedItem() const { return m_selectedItem; }

protected:
    void setSelectedItem(SGMenuItem* item);

    bool m_enabled = false;
    int m_state = kSGMenuStateWaiting;
    SGMenuItem* m_selectedItem = nullptr;  // retained
};

}  // namespace sg2d
