// mvEditCtrl: a one-line text field. A text selection control with a blinking caret at the
// selection start, the keys Left, Right, Backspace and Delete, typed characters, and cut,
// copy and paste with Control+X, C and V.
#pragma once

#include <array>

#include "gui/mvTextSelCtrl.h"

class mvEditCtrl : public mvTextSelCtrl {
public:
    static constexpr int32_t KEY_CUT = KEY_A + ('X' - 'A');
    static constexpr int32_t KEY_PASTE = KEY_A + ('V' - 'A');
    static constexpr int32_t CARET_VERTEX_COUNT = 4;

    explicit mvEditCtrl(mvModule* owner);
    const char* className() const override { return "mvEditCtrl"; }
    static const mvMembers<mvEditCtrl>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // While active: the blink advances and the caret follows selStart.
    bool update(float dt) override;
    void deleteVideoItems() override;
    // "X" cuts, "V" pastes (both handled in every case), the rest as the selection control.
    bool shortcutKey(int32_t key) override;
    // Left, Right, Backspace and Delete edit (and fire nothing); other keys go to the base.
    void keyDown(int32_t key) override;
    // Characters from 32 up replace the selection and are inserted; every character then goes
    // on to the focus child.
    void charTyped(int32_t character) override;
    // Deactivation hides the caret and clears the selection.
    void setActive(bool active) override;

    // Places the caret quad where the text lays out the character at selStart and colours it
    // with the blink alpha; makes its item when there is a video device. The measurement is
    // kept while the text, selStart, the font's size and the text item stay.
    virtual void rebuildCaret();

    // The caret's alpha: the low byte of |trunc(255 x caretPhase)|.
    uint8_t caretAlpha() const;
    const mvPrimitiveData& caretData() const { return m_caretData; }
    mvVideoItem* caretItem() const { return m_caretItem; }

    float blinkSpeed = 2;
    // Kept in -1..1; the caret's alpha is 255 x |caretPhase|.
    float caretPhase = 0;
    mvColor caretColor = WHITE;

private:
    // Removes the clamped selection from the text.
    void deleteSelection();
    // The text with count characters at position replaced by insert; selStart is set to
    // newStart first, so the new text keeps it.
    void replaceText(int32_t position, int32_t count, const std::string& insert, int32_t newStart);

    // Where the caret stands from the text's origin, and what it was measured for.
    mvVector3 m_caretOffset;
    int32_t m_measuredStart = -1;
    uint64_t m_measuredText = 0;
    mvVector3 m_measuredScale;
    const mvVideoItem* m_measuredItem = nullptr;

    std::array<mvVertex, CARET_VERTEX_COUNT> m_caretVertices;
    mvPrimitiveData m_caretData;
    mvVideoItem* m_caretItem = nullptr;
};
