// mvTextSelCtrl: a text of one or more lines, shown as written (no %-placeholders), in which the
// user selects a range with the mouse and copies it with Control+C. The selection is a second
// 2D text item repeating the selected characters over the text, each glyph in the inverted
// colour of the font on a box of the font colour.
#pragma once

#include <string>

#include "gui/mvControl.h"

class mvTextSelCtrl : public mvControl {
public:
    static constexpr int32_t KEY_COPY = KEY_A + ('C' - 'A');

    explicit mvTextSelCtrl(mvModule* owner);
    const char* className() const override { return "mvTextSelCtrl"; }
    static const mvMembers<mvTextSelCtrl>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // The highlight follows the text when it is laid out again.
    void updateLayout() override;
    void deleteVideoItems() override;
    // Mouse selection from the press (the anchor) to the pointer; no events, no dragging.
    void mouseMove(float x, float y) override;
    void mouseDown(float x, float y, int32_t key) override;
    void mouseUp(float x, float y, int32_t key) override;
    // "C" copies the selection; handled even when nothing is selected.
    bool shortcutKey(int32_t key) override;
    // The highlight takes the font, with the colours turned round.
    void setFont(const std::string& name, const mvColor& color, float glyphWidth, float glyphHeight) override;
    // A selection start past the new text's end (a negative one too) moves to its end and the
    // selection is cleared.
    void setText(const std::string& text) override;
    // As setText with the text and `more`, at the cost of `more`.
    void appendText(const std::string& more) override;
    // The line and a line end added to the text.
    void addLine(const std::string& line);

    // selectedText from the selection (clamped to the text) and the highlight's place; makes
    // the highlight item when there is a video device.
    virtual void rebuildSelection();
    // The character index at (x, y), relative to the control's top-left corner: the glyph
    // under the point, else one past the last glyph that lies left of the point or above it.
    virtual int32_t charIndexAt(float x, float y);

    // selStart within 0..text length, and selLength within what follows it.
    int32_t clampedStart() const;
    int32_t clampedLength() const;
    const std::string& selectedText() const { return m_selectedText; }
    const mvTextData& selectionData() const { return m_selectionData; }
    mvVideoItem* selectionItem() const { return m_selectionItem; }

    // Scripts may store any value; every use clamps.
    int32_t selStart = 0;
    int32_t selLength = 0;
    int32_t anchor = -1;

protected:
    // The advance of one glyph of the control's text; 0 without a text item.
    float advance(char c) const;
    // Where the pen stands before character index of the text, from the text's origin, as the
    // text item lays the text out (lines, tab stops, colour codes); 0 without a text item.
    mvVector3 penBefore(int32_t index) const;
    // Puts the selected text on the clipboard when there is a selection.
    void copySelection();
    // selStart past a text of `length` characters (a negative one too) moves to its end and
    // the selection is cleared.
    void keepSelectionWithin(size_t length);

private:
    std::string m_selectedText;
    mvTextData m_selectionData;
    mvVideoItem* m_selectionItem = nullptr;
};
