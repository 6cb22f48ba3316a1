// Menu items: nodes a menu selects while a finger rests on them and activates when it is lifted over them.
#pragma once

#include <cstdarg>
#include <string>

#include "SGNode.h"
#include "sgTypes.h"

namespace sg2d {

class SGArray;
class SGSpriteFrame;

// The toggle's shown sub item and the label item's zoom action carry these tags.
inline constexpr int kSGCurrentItemTag = static_cast<int>(0xC0C05001u);
inline constexpr int kSGZoomActionTag = static_cast<int>(0xC0C05002u);

class SGMenuItem : public SGNodeRGBA {
public:
    ~SGMenuItem() override;
    static SGMenuItem* create();
    static SGMenuItem* createWithTarget(SGObject* target, MenuSelector selector);

    bool initWithTarget(SGObject* target, MenuSelector selector);
    // The item's rectangle in its parent's space.
    SGRect rect();
    void setTarget(SGObject* target, MenuSelector selector);

    // Calls the target's selector with the item; the item stays alive for the whole call even when the
    // callback removes it or replaces the scene.
    virtual void activate();
    virtual void select();
    virtual void unselect();
    virtual void registerScriptTapHandler(int handler);
    virtual void unregisterScriptTapHandler();
    virtual bool isEnabled();
    virtual void setEnabled(bool enabled);
    virtual bool isSelected();

    int getScriptTapHandler() const { return m_scriptTapHandler; }

protected:
    bool m_selected = false;
    bool m_enabled = false;
    SGObject* m_target = nullptr;  // not retained: the target usually owns the menu
    MenuSelector m_selector = nullptr;
    int m_scriptTapHandler = 0;
};

// Shows a label (a node with colour and text) and zooms it while selected.
class SGMenuItemLabel : public SGMenuItem {
public:
    static SGMenuItemLabel* create(SGNode* label, SGObject* target, MenuSelector selector);
    static SGMenuItemLabel* createWithLabel(SGNode* label);

    bool initWithLabel(SGNode* label, SGObject* target, MenuSelector selector);
    // Sets the label's text; the item takes the label's new size.
    void setString(const char* text);

    virtual const Color3B& getDisabledColor();
    virtual void setDisabledColor(const Color3B& color);
    virtual SGNode* getLabel();
    // A node already shown as the label, or one that has a parent elsewhere, changes nothing.
    virtual void setLabel(SGNode* label);

    void activate() override;
    void select() override;
    void unselect() override;
    void setEnabled(bool enabled) override;

    float getRestScale() const { return m_originalScale; }

protected:
    Color3B m_disabledColor{126, 126, 126};
    SGNode* m_label = nullptr;
    Color3B m_colorBackup = sgWHITE;
    float m_originalScale = 1.f;
};

// A label item over a character-atlas label.
class SGMenuItemAtlasFont : public SGMenuItemLabel {
public:
    static SGMenuItemAtlasFont* create(const char* text, const char* charMapFile, int itemWidth, int itemHeight,
                                       char startCharMap);
    static SGMenuItemAtlasFont* createWithTarget(const char* text, const char* charMapFile, int itemWidth,
                                                 int itemHeight, char startCharMap, SGObject* target,
                                                 MenuSelector selector);
    bool initWithString(const char* text, const char* charMapFile, int itemWidth, int itemHeight,
                        char startCharMap, SGObject* target, MenuSelector selector);
};

// A label item over a system-font label.
class SGMenuItemFont : public SGMenuItemLabel {
public:
    static SGMenuItemFont* create(const char* text);
    static SGMenuItemFont* createWithTarget(const char* text, SGObject* target, MenuSelector selector);
    bool initWithString(const char* text, SGObject* target, MenuSelector selector);

    // Class-wide defaults, copied by items initialised afterwards.
    static void setFontSize(unsigned int size);
    static unsigned int fontSize();
    static void setFontName(const char* name);
    static const char* fontName();

    // This item's font; the setters rebuild its label.
    void setFontSizeObj(unsigned int size);
    unsigned int fontSizeObj() const { return m_fontSize; }
    void setFontNameObj(const char* name);
    const char* fontNameObj() const { return m_fontName.c_str(); }

protected:
    void recreateLabel();

    unsigned int m_fontSize = 0;
    std::string m_fontName;
};

// Normal, selected and disabled image nodes (tags 1, 2 and 3).
class SGMenuItemSprite : public SGMenuItem {
public:
    static SGMenuItemSprite* createWithThreeImages(SGNode* normal, SGNode* selected, SGNode* disabled);
    static SGMenuItemSprite* createWithThreeImagesAndTarget(SGNode* normal, SGNode* selected, SGNode* disabled,
                                                            SGObject* target, MenuSelector selector);
    static SGMenuItemSprite* createWithImagesAndTarget(SGNode* normal, SGNode* selected, SGObject* target,
                                                       MenuSelector selector);
    bool initWithNormalSprite(SGNode* normal, SGNode* selected, SGNode* disabled, SGObject* target,
                              MenuSelector selector);

    // The setters change nothing for the node already in that role, for the normal image offered as
    // selected or disabled image, or for a node that already has a parent.
    virtual SGNode* getNormalImage();
    virtual void setNormalImage(SGNode* image);
    virtual SGNode* getSelectedImage();
    virtual void setSelectedImage(SGNode* image);
    virtual SGNode* getDisabledImage();
    virtual void setDisabledImage(SGNode* image);
    virtual void updateImagesVisibility();

    void select() override;
    void unselect() override;
    void setEnabled(bool enabled) override;

protected:
    enum ImageTag : int { kNormalTag = 1, kSelectedTag = 2, kDisabledTag = 3 };
    // Puts a node into the selected or disabled role.
    void replaceImage(SGNode** slot, SGNode* image, int tag);

    SGNode* m_normalImage = nullptr;
    SGNode* m_selectedImage = nullptr;
    SGNode* m_disabledImage = nullptr;
};

// A sprite item built from image files or sprite frames.
class SGMenuItemImage : public SGMenuItemSprite {
public:
    static SGMenuItemImage* create();
    static SGMenuItemImage* createWithImages(const char* normal, const char* selected);
    static SGMenuItemImage* createWithThreeImages(const char* normal, const char* selected, const char* disabled);
    static SGMenuItemImage* createWithImagesAndTarget(const char* normal, const char* selected, SGObject* target,
                                                      MenuSelector selector);
    static SGMenuItemImage* createWithThreeImagesAndTarget(const char* normal, const char* selected,
                                                           const char* disabled, SGObject* target,
                                                           MenuSelector selector);
    bool init() override;
    bool initWithNormalImage(const char* normal, const char* selected, const char* disabled, SGObject* target,
                             MenuSelector selector);

    void setNormalSpriteFrame(SGSpriteFrame* frame);
    void setSelectedSpriteFrame(SGSpriteFrame* frame);
    void setDisabledSpriteFrame(SGSpriteFrame* frame);
};

// Cycles through sub items on activation, showing one at a time.
class SGMenuItemToggle : public SGMenuItem {
public:
    ~SGMenuItemToggle() override;
    static SGMenuItemToggle* create();
    static SGMenuItemToggle* createWithItem(SGMenuItem* item);
    // The items end at the first null.
    static SGMenuItemToggle* createWithTarget(SGObject* target, MenuSelector selector, SGMenuItem* item, ...);
    static SGMenuItemToggle* createWithTargetAndArray(SGObject* target, MenuSelector selector, SGArray* items);

    bool initWithTarget(SGObject* target, MenuSelector selector, SGMenuItem* item, va_list args);
    bool initWithItem(SGMenuItem* item);

    void addSubItem(SGMenuItem* item);
    // The shown sub item, or null while there is none.
    SGMenuItem* selectedItem();

    virtual unsigned int getSelectedIndex();
    // An index past the sub items changes nothing.
    virtual void setSelectedIndex(unsigned int index);
    virtual SGArray* getSubItems();
    virtual void setSubItems(SGArray* items);

    void activate() override;
    void select() override;
    void unselect() override;
    void setEnabled(bool enabled) override;

protected:
    using SGMenuItem::initWithTarget;

    unsigned int m_selectedIndex = 0;
    SGArray* m_subItems = nullptr;
};

}  // namespace sg2d
