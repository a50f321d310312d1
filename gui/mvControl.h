// mvControl: the rectangle of the 2D user interface. It draws a background quad (colour or
// image), a border of up to four sides and one line of text, lays itself out relative to its
// parent control, fades in and out, fills its text from up to ten script values, and takes part
// in hit testing, activation, focus and key handling under a desktop.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/mvColor.h"
#include "core/mvConstants.h"
#include "core/mvInput.h"
#include "engine/mvModule.h"
#include "render/mvRenderRecords.h"
#include "script/mvWeak.h"

// Bits of textAlign, as the script constants ALIGN_* name them.
enum mvTextAlign : int32_t {
    ALIGN_TOP = 1,
    ALIGN_MIDDLE = 2,
    ALIGN_BOTTOM = 4,
    ALIGN_LEFT = 8,
    ALIGN_CENTER = 16,
    ALIGN_RIGHT = 32,
};

// Side bits of setBorder's mask (BORDER_*); border quad i is masked by bit 1 << i.
enum mvBorderSide : int32_t {
    BORDER_TOP = 1,
    BORDER_BOTTOM = 2,
    BORDER_LEFT = 4,
    BORDER_RIGHT = 8,
    BORDER_ALL = 15,
};

class mvControl : public mvModule, public mvInputObject {
public:
    static constexpr int32_t ARG_COUNT = 10;
    static constexpr int32_t BACKGROUND_VERTEX_COUNT = 4;
    static constexpr int32_t BORDER_VERTEX_COUNT = 16;

    // Hidden, without render items; the rectangle starts at 0.
    explicit mvControl(mvModule* owner);
    ~mvControl() override;
    const char* className() const override { return "mvControl"; }

    static const mvMembers<mvControl>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    static const mvEventTable& declaredEvents();
    const mvEventTable* eventTable() const override { return &declaredEvents(); }
    // Places the text again, then inits the children: a control made before its window opened
    // measured its text before it had a font.
    bool init() override;
    // Builds the substituted text (while visible), steps the blend, then the children.
    bool update(float dt) override;
    // Forgets the focus child when it leaves, reports leaving controls up to the desktop.
    void removeChild(mvModule* child) override;
    // A control given another owner lays itself out in it at once: its place is relative to its
    // parent control, which may stand elsewhere.
    void setOwner(mvModule* newOwner) override;
    // Hiding an active control deactivates it.
    void setVisible(bool visible) override;
    // The items die with the module's list: forget them too.
    void deleteVideoItems() override;

    // ---- Layout and appearance ----
    // Absolute position, background and border vertices, text position, then the child controls.
    virtual void updateLayout();
    // Recolours the background quad; makes its item when there is none.
    virtual void updateBackground();
    // Places the text inside the rectangle by textAlign and the margins.
    virtual void alignText();

    // ---- Activation, focus and input ----
    virtual void childActivated(mvControl* child);
    // The deepest visible, enabled, not click-through control under (x, y), given relative to
    // this control; never this control itself.
    virtual mvControl* hitTest(float x, float y);
    // From the desktop: the pointer relative to this control. Moves the drag target while
    // dragging.
    void mouseMove(float x, float y) override;
    virtual void mouseDown(float x, float y, int32_t key);
    virtual void mouseUp(float x, float y, int32_t key);
    virtual void mouseEnter();
    virtual void mouseLeave();
    // True when a control of the focus chain handled the key.
    virtual bool shortcutKey(int32_t key);
    // Fires "keyDown_<name>" and "keyDown" (name), then the focus child's keyDown.
    void keyDown(int32_t key) override;
    // Passes the low byte to the focus child.
    void charTyped(int32_t character) override;
    // Fires "keyUp_<name>", then the focus child's keyUp.
    void keyUp(int32_t key) override;

    virtual void setRect(float left, float top, float width, float height);
    virtual void setPosition(float left, float top);
    virtual void setSize(float width, float height);
    // Image as texture 0 of the background; both background colours opaque white.
    virtual void setImage(const std::string& name);
    virtual void setBackground(const mvColor& color, bool clearImage);
    virtual void setHotBackground(const mvColor& color);
    // Side mask: BORDER_* bits; masked sides get alpha 0.
    virtual void setBorder(const mvColor& color, float width, int32_t sideMask);
    virtual void setFont(const std::string& name, const mvColor& color, float glyphWidth, float glyphHeight);
    virtual void setTextShadow(const mvColor& color, float dx, float dy);
    virtual void setText(const std::string& text);
    // Adds to the end of the text: costs what it adds, not the text it follows.
    virtual void appendText(const std::string& more);
    // Stores value (the caller's reference is handed over) as placeholder %index; indices
    // outside 0..9 release the value and store nothing.
    virtual void setArg(int32_t index, mvVariant* value);
    virtual void setActive(bool active);
    // Scales the alpha of every colour drawn; not clamped.
    virtual void setVisibility(float visibility);
    // Shows the control and fades its visibility to target in the given time; a blend to 0
    // ends hidden.
    virtual void blend(float target, float seconds);
    // Activates this control and every ancestor control, top-most last.
    virtual void activateFromClick();
    // A control of this subtree left the tree; passed up to the desktop.
    virtual void childRemoved(mvControl* control);

    // How many lines of the text show whole: from where the alignment and the margins put the
    // first, the lines as the font lays them out.
    int32_t visibleLines() const;
    // The owner when it is a control, else null.
    mvControl* parentControl() const;
    // Argument %index with a new reference, or null.
    mvVariant* getArg(int32_t index) const;
    mvControl* focusChild() const { return m_focusChild.get(); }
    mvControl* dragTarget() const { return m_dragTarget.get(); }
    // Null: no drag target.
    void setDragTarget(mvControl* target) { m_dragTarget = mvWeak<mvControl>(target); }
    const std::string& text() const { return m_text; }
    const mvTextData& textData() const { return m_textData; }
    const mvPrimitiveData& backgroundData() const { return m_backgroundData; }
    const mvPrimitiveData& borderData() const { return m_borderData; }
    mvVideoItem* backgroundItem() const { return m_backgroundItem; }
    mvVideoItem* textItem() const { return m_textItem; }
    bool needsSubstitution() const { return m_needsSubstitution; }
    // Counts the text's changes (setText, appendText): what was measured for one count still
    // holds.
    uint64_t textChanges() const { return m_textChanges; }
    bool isBlending() const { return m_blending; }

    float left = 0, top = 0, width = 0, height = 0;
    float absLeft = 0, absTop = 0;
    mvColor background = WHITE.withAlpha(0);
    mvColor hotBackground = WHITE.withAlpha(0);
    mvColor borderColor = BLACK.withAlpha(0);
    mvColor textColor;
    mvColor shadowColor = BLACK.withAlpha(128);
    uint8_t active = 0;
    uint8_t canActivate = 1;
    uint8_t clickThrough = 0;
    // Off: the text is shown as written, '%' included.
    uint8_t substituteArgs = 1;
    uint8_t hot = 0;
    uint8_t dragging = 0;
    float borderWidth = 0;
    float grabX = 0, grabY = 0;
    float visibility = 1;
    float marginLeft = 0.01f, marginTop = 0.005f, marginRight = 0.01f, marginBottom = 0.005f;
    int32_t textAlign = ALIGN_TOP + ALIGN_LEFT;

protected:
    // Whether render items can be made: a video device, and not destroyed.
    bool canDraw() const;
    // The top of the text's first line below the control's top, by textAlign and the margins.
    float firstLineTop() const;
    // "<prefix><key name>" without arguments.
    void fireKeyEvent(const std::string& prefix, int32_t key);
    void fireSimpleEvent(const char* name);
    // Builds the display text from text and the arguments, points the text item at it and
    // aligns it; nothing changes while the result stays the same.
    void substituteText();
    // Points the text item at the text (from `from` on newly added), making the item.
    void showText(size_t from);
    // borderColor scaled by visibility on the sides of the mask, alpha 0 on the others.
    void colourBorder();
    // Sets the background image (empty: none); an existing item takes the new texture.
    void changeImage(const std::string& name);

    std::string m_text;
    std::string m_displayText;
    mvTextData m_textData;
    uint8_t m_needsSubstitution = 0;
    // The last substitution passed a bound: none until the text or an argument is set again.
    bool m_substitutionFailed = false;
    uint64_t m_textChanges = 0;
    // Held by handle, like the drag target: a deleted control reads as null.
    mvWeak<mvControl> m_focusChild;

private:
    std::unique_ptr<mvVertex[]> m_backgroundVertices;
    std::unique_ptr<mvVertex[]> m_borderVertices;
    mvPrimitiveData m_backgroundData;
    mvPrimitiveData m_borderData;
    mvVideoItem* m_backgroundItem = nullptr;
    mvVideoItem* m_borderItem = nullptr;
    mvVideoItem* m_textItem = nullptr;
    std::array<mvVariant*, ARG_COUNT> m_args{};
    mvWeak<mvControl> m_dragTarget;
    int32_t m_borderSides = BORDER_ALL;
    uint8_t m_blending = 0;
    float m_blendTarget = 1;
    float m_blendRate = 1;
};
