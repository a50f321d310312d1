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
    // The highlight takes the font, with the colours turned round, and follows the text's new
    // size.
    void setFont(const std::string& name, const mvColor& color, float glyphWidth, float glyphHeight) override;
    // A selection start past the new text's end (a negative one too) moves to its end and the
    // selection is cleared.
    void setText(const std::string& text) override;
    // As setText with the text and `more`, at the cost of `more`.
    void appendText(const std::string& more) override;
    // The line and a line end added to the text.
    void addLine(const std::string& line);

    // selectedText from the selection (clamped to the text), and the highlight: the selected
    // bytes of the text itself, each glyph where the text lays it out. The highlight item is made
    // beside the text item, so both draw with one font.
    virtual void rebuildSelection();
    // The character index at (x, y), relative to the control's top-left corner: the glyph (or
    // the room of a tab) under the point, else one past the last glyph or tab that lies left of
    // the point or above it, all as the text lays them out. Hit boxes stand a quarter of the
    // glyph width scale left of the glyphs.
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
    // Walks the text as its text item lays it out, with the item's font (lines, tab stops counted
    // over the whole text, colour codes), over the bytes before `end`: visit(mvTextGlyph) for
    // each glyph and tab in text order, position and advance in 2D units from the text's
    // position, until visit returns false. Returns where the pen stands after the walk; without
    // a text item nothing is visited and the pen stands at 0.
    template <typename Visit> mvVector3 walkText(size_t end, Visit&& visit) const;
    // Where the pen stands before character index of the text, from the text's position: the
    // left edge of the glyph there on its line.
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
