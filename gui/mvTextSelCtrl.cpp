// The text selection control: hit testing of characters, mouse selection, the highlight item
// and copying.
#include "gui/mvTextSelCtrl.h"

#include <algorithm>

#include "platform/mvSystem.h"
#include "render/mvFont.h"
#include "render/mvVideo.h"
#include "script/mvValueFactory.h"

namespace {

// The highlight: glyphs in the font colour's RGB inverted (alpha kept) on boxes of that colour.
mvColor highlightGlyphColour(const mvColor& colour) {
    return mvColor(255 - colour.r, 255 - colour.g, 255 - colour.b, colour.a);
}

} // namespace

const mvMembers<mvTextSelCtrl>& mvTextSelCtrl::members() {
    using M = mvMember<mvTextSelCtrl>;
    static const mvMembers<mvTextSelCtrl> table(&mvControl::members(), {
        M::property("selStart", [](mvTextSelCtrl& c) { return makeVIntPtr(&c.selStart, &c); },
                    [](mvTextSelCtrl& c, mvVariant* v) { c.selStart = v->toInt(); }),
        M::property("selLength", [](mvTextSelCtrl& c) { return makeVIntPtr(&c.selLength, &c); },
                    [](mvTextSelCtrl& c, mvVariant* v) { c.selLength = v->toInt(); }),
        M::method("addLine", 1, [](mvTextSelCtrl& c, const mvArgList& a) -> mvVariant* {
            c.addLine(a[0] ? a[0]->toText() : std::string());
            return nullptr;
        }),
    });
    return table;
}

mvTextSelCtrl::mvTextSelCtrl(mvModule* owner) : mvControl(owner) {
    substituteArgs = false;
    m_selectionData.text = m_selectedText.c_str();
    m_selectionData.font = "fonts/verdana";
    m_selectionData.scale = {0.015f, 0.015f, 1};
    m_selectionData.colour = BLACK;
    m_selectionData.background = WHITE;
    m_selectionData.shadow = WHITE.withAlpha(0);
    // Selected glyphs show in the highlight's colour, whatever colour codes the text holds.
    m_selectionData.colourCodes = false;
}

int32_t mvTextSelCtrl::clampedStart() const {
    const int64_t length = int64_t(m_text.size());
    return int32_t(std::clamp<int64_t>(selStart, 0, length));
}

int32_t mvTextSelCtrl::clampedLength() const {
    const int64_t remaining = int64_t(m_text.size()) - clampedStart();
    return int32_t(std::clamp<int64_t>(selLength, 0, remaining));
}

template <typename Visit> mvVector3 mvTextSelCtrl::walkText(size_t end, Visit&& visit) const {
    mvVideo* const device = video();
    const mvFont* const font = device && textItem() ? device->textFont(textItem()) : nullptr;
    if (!font) return {};
    // The item's own layout, without its clip: past the clip the walk goes on.
    const mvVector3& scale = m_textData.scale;
    const auto scaled = [&](const mvTextGlyph& glyph) {
        mvTextGlyph placed = glyph;
        placed.x *= scale.x;
        placed.y *= scale.y;
        placed.advance *= scale.x;
        return visit(placed);
    };
    float x = 0, y = 0;
    font->layoutText(m_textData.text, m_textData.colour, m_textData.glyphStartX(), m_textData.colourCodes, scaled,
                     x, y, mvTextClip(), end);
    return {x * scale.x, y * scale.y, 0};
}

mvVector3 mvTextSelCtrl::penBefore(int32_t index) const {
    return walkText(size_t(std::max(index, 0)), [](const mvTextGlyph&) { return true; });
}

void mvTextSelCtrl::deleteVideoItems() {
    mvControl::deleteVideoItems();
    m_selectionItem = nullptr;
}

int32_t mvTextSelCtrl::charIndexAt(float x, float y) {
    const float sx = m_textData.scale.x, sy = m_textData.scale.y;
    // The point from the text's position, moved right by as much as the hit boxes stand left.
    const float px = x - (m_textData.position.x - absLeft) + 0.25f * sx;
    const float py = y - (m_textData.position.y - absTop);
    int32_t found = -1;
    int32_t candidate = 0;
    walkText(SIZE_MAX, [&](const mvTextGlyph& glyph) {
        const float right = glyph.x + glyph.advance, bottom = glyph.y + TEXT_LINE_HEIGHT * sy;
        if (px > right || py > bottom) {
            candidate = int32_t(glyph.index + 1);
        } else if (px >= glyph.x && py >= glyph.y) {
            found = int32_t(glyph.index);
            return false;
        }
        return true;
    });
    return found >= 0 ? found : candidate;
}

void mvTextSelCtrl::rebuildSelection() {
    const int32_t start = clampedStart(), length = clampedLength();
    m_selectedText.assign(m_text, size_t(start), size_t(length));
    // The highlight draws the selected bytes of the text itself, so each glyph stands where the
    // text lays it out: tab stops counted from the text's start, colour codes skipped whole.
    m_selectionData.text = m_textData.text;
    m_selectionData.shown = {size_t(start), size_t(start) + size_t(length)};
    if (!canDraw()) return;
    m_selectionData.position = m_textData.position;
    m_selectionData.startX = m_textData.startX;
    // The highlight shows inside the control, as its text does.
    m_selectionData.clip = m_textData.clip;
    // Made right after the text item (setText, appendText, setFont), under the same font name.
    if (!m_selectionItem && textItem())
        m_selectionItem = video()->createTextItem(this, &m_selectionData, ITEM_2D | ITEM_DYNAMIC);
}

void mvTextSelCtrl::updateLayout() {
    mvControl::updateLayout();
    if (selLength > 0) rebuildSelection();
}

void mvTextSelCtrl::mouseDown(float x, float y, int32_t) {
    const int32_t i = charIndexAt(x, y);
    if (i < 0) return;
    anchor = i;
    selStart = i;
    selLength = 0;
    rebuildSelection();
}

void mvTextSelCtrl::mouseMove(float x, float y) {
    if (anchor < 0) return;
    const int32_t i = charIndexAt(x, y);
    selStart = std::min(i, anchor);
    selLength = i > anchor ? i - anchor : anchor - i;
    rebuildSelection();
}

void mvTextSelCtrl::mouseUp(float, float, int32_t) {
    anchor = -1;
}

void mvTextSelCtrl::copySelection() {
    // The selection as it stands, whatever a script stored since the last rebuild.
    rebuildSelection();
    if (!m_selectedText.empty()) setClipboardText(m_selectedText);
}

bool mvTextSelCtrl::shortcutKey(int32_t key) {
    if (key != KEY_COPY) return mvControl::shortcutKey(key);
    copySelection();
    return true;
}

void mvTextSelCtrl::setFont(const std::string& name, const mvColor& color, float glyphWidth, float glyphHeight) {
    // The highlight is made again beside the text item, which a new font makes again.
    if (name != m_selectionData.font && m_selectionItem) {
        deleteVideoItem(m_selectionItem);
        m_selectionItem = nullptr;
    }
    m_selectionData.font = name;
    m_selectionData.scale = {glyphWidth, glyphHeight, 1};
    m_selectionData.colour = highlightGlyphColour(color);
    m_selectionData.background = color;
    mvControl::setFont(name, color, glyphWidth, glyphHeight);
    if (selLength > 0) rebuildSelection();
}

void mvTextSelCtrl::keepSelectionWithin(size_t length) {
    // Unsigned: a negative start counts as past the end.
    if (uint32_t(selStart) > length) {
        selStart = int32_t(std::min<size_t>(length, INT32_MAX));
        selLength = 0;
    }
}

void mvTextSelCtrl::setText(const std::string& newText) {
    keepSelectionWithin(newText.size());
    mvControl::setText(newText);
    rebuildSelection();
}

void mvTextSelCtrl::appendText(const std::string& more) {
    keepSelectionWithin(m_text.size() + more.size());
    mvControl::appendText(more);
    rebuildSelection();
}

void mvTextSelCtrl::addLine(const std::string& line) {
    appendText(line + "\n");
}
