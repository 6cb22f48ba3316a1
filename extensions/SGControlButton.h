// A push button: a title label and a nine-slice background chosen per control state, a short zoom while
// held, and the full set of touch events.
#pragma once

#include <string>

#include "SGControl.h"

namespace sg2d {
class SGString;
class SGSpriteFrame;
}  // namespace sg2d

namespace sg2d::extension {

class SGScale9Sprite;

// Per-state titles, title colours, title labels and background sprites sit in four dictionaries,
// each with its own getter and setter; the current title and title colour are returned as stored.
class SGControlButton : public SGControl {
public:
    // Tag of the zoom action run while the button is held.
    static constexpr int kZoomActionTag = static_cast<int>(0xCCCB0001u);

    SGControlButton();
    ~SGControlButton() override;

    static SGControlButton* createEmpty();
    static SGControlButton* create(SGNode* label, SGScale9Sprite* background);
    static SGControlButton* createWithTitle(const char* title, const char* fontName, float fontSize);
    static SGControlButton* createWithBackgroundSprite(SGScale9Sprite* background);

    bool init() override;
    bool onTouchBegan(SGTouch* touch, SGEvent* event) override;
    void onTouchMoved(SGTouch* touch, SGEvent* event) override;
    void onTouchEnded(SGTouch* touch, SGEvent* event) override;
    void onTouchCancelled(SGTouch* touch, SGEvent* event) override;
    SGubyte getOpacity() override;
    void setOpacity(SGubyte opacity) override;
    const Color3B& getColor() override;
    void setColor(const Color3B& colour) override;
    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;
    void updateLayout() override;

    virtual SGString* getCurrentTitle() const { return m_currentTitle; }
    virtual Color3B getCurrentTitleColor() const { return m_currentTitleColour; }
    virtual SGNode* getTitleLabel() const { return m_titleLabel; }
    virtual void setTitleLabel(SGNode* label);
    virtual SGScale9Sprite* getBackgroundSprite() const { return m_backgroundSprite; }
    virtual void setBackgroundSprite(SGScale9Sprite* sprite);
    virtual SGSize getPreferredSize() const { return m_preferredSize; }
    virtual void setPreferredSize(const SGSize& size);
    virtual bool getZoomOnTouchDown() const { return m_zoomOnTouchDown; }
    virtual void setZoomOnTouchDown(bool zoom) { m_zoomOnTouchDown = zoom; }
    virtual SGPoint getLabelAnchorPoint() const { return m_labelAnchorPoint; }
    virtual void setLabelAnchorPoint(const SGPoint& anchor);
    virtual SGDictionary* getTitleDispatchTable() const { return m_titleTable; }
    virtual void setTitleDispatchTable(SGDictionary* table);
    virtual SGDictionary* getTitleColorDispatchTable() const { return m_titleColourTable; }
    virtual void setTitleColorDispatchTable(SGDictionary* table);
    virtual SGDictionary* getTitleLabelDispatchTable() const { return m_titleLabelTable; }
    virtual void setTitleLabelDispatchTable(SGDictionary* table);
    virtual SGDictionary* getBackgroundSpriteDispatchTable() const { return m_backgroundTable; }
    virtual void setBackgroundSpriteDispatchTable(SGDictionary* table);
    virtual int getVerticalMargin() const { return m_marginV; }
    virtual int getHorizontalMargin() const { return m_marginH; }
    // Horizontal comes first here, while the getters are declared vertical first; the defaults are
    // 8 horizontal and 2 vertical.
    virtual void setMargins(int horizontal, int vertical);
    virtual bool initWithLabelAndBackgroundSprite(SGNode* label, SGScale9Sprite* background);
    virtual bool initWithTitleAndFontNameAndFontSize(const char* title, const char* fontName, float fontSize);
    virtual bool initWithBackgroundSprite(SGScale9Sprite* background);
    virtual SGString* getTitleForState(ControlState state);
    virtual void setTitleForState(SGString* title, ControlState state);
    virtual Color3B getTitleColorForState(ControlState state);
    virtual void setTitleColorForState(const Color3B& colour, ControlState state);
    virtual SGNode* getTitleLabelForState(ControlState state);
    virtual void setTitleLabelForState(SGNode* label, ControlState state);
    virtual void setTitleTTFForState(const char* fontName, ControlState state);
    virtual std::string getTitleTTFForState(ControlState state);
    virtual void setTitleTTFSizeForState(float size, ControlState state);
    virtual float getTitleTTFSizeForState(ControlState state);
    virtual void setTitleBMFontForState(const char* fntFile, ControlState state);
    virtual std::string getTitleBMFontForState(ControlState state);
    virtual SGScale9Sprite* getBackgroundSpriteForState(ControlState state);
    virtual void setBackgroundSpriteForState(SGScale9Sprite* sprite, ControlState state);
    virtual void setBackgroundSpriteFrameForState(SGSpriteFrame* frame, ControlState state);

    // Off by default; the getter returns the stored flag.
    void setAdjustBackground(bool adjust);
    bool getAdjustBackground() const { return m_adjustBackground; }
    bool isPushed() const { return m_pushed; }

protected:
    // The state's entry of an integer-keyed table, else the normal state's.
    static SGObject* entryForState(SGDictionary* table, ControlState state);
    // Takes the member pointer by reference, so one helper can rewrite whichever of the four table
    // members it is handed.
    void setTable(SGDictionary*& slot, SGDictionary* table);

    // Starts null, and getCurrentTitle returns it as it is, so a caller must handle null before
    // any title exists.
    SGString* m_currentTitle = nullptr;
    // White until a title colour is chosen.
    Color3B m_currentTitleColour = sgWHITE;
    bool m_adjustBackground = false;
    SGNode* m_titleLabel = nullptr;
    SGScale9Sprite* m_backgroundSprite = nullptr;
    // Default-constructed; getPreferredSize returns a copy, so changing the result does not change
    // the button.
    SGSize m_preferredSize;
    // Off by default; setZoomOnTouchDown only stores the flag and redoes nothing else.
    bool m_zoomOnTouchDown = false;
    SGPoint m_labelAnchorPoint;
    // Read by isPushed; no public setter exists, so only the class's own code changes it.
    bool m_pushed = false;
    // No accessor reads or writes this flag, so only the class's own code uses it.
    bool m_layoutEnabled = false;
    // All four tables start null, so any code that reads them must allow for a missing table.
    SGDictionary* m_titleTable = nullptr;
    SGDictionary* m_titleColourTable = nullptr;
    SGDictionary* m_titleLabelTable = nullptr;
    SGDictionary* m_backgroundTable = nullptr;
    // Vertical margin, default 2, set together with the horizontal one through setMargins.
    int m_marginV = 2;
    // Horizontal margin, default 8.
    int m_marginH = 8;
};

}  // namespace sg2d::extension
