// The edit control: caret blink and placement, editing keys, typing, cut and paste.
#include "gui/mvEditCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/mvMathUtil.h"
#include "platform/mvSystem.h"
#include "render/mvVideo.h"
#include "script/mvValueFactory.h"

namespace {

// One step into (-1, 1] for a phase past either end, -1 itself kept: the triangle wave of
// period 2 the caret blinks with. Non-finite phases restart at 0.
float wrapPhase(float phase) {
    // A NaN or infinite phase would survive every later addition, and the caret would never blink
    // again.
    if (!std::isfinite(phase)) return 0;
    if (phase >= -1 && phase <= 1) return phase;
    // Shifting by one turns (-1, 1] into (0, 2]. fmod keeps the sign of its dividend, so a
    // remainder of zero or less gets one more period: 1.3 gives 0.3 and ends at -0.7, -1.5 gives
    // -0.5, then 1.5, and ends at 0.5.
    double p = std::fmod(double(phase) + 1, 2.0);
    if (p <= 0) p += 2;
    return float(p - 1);
}

} // namespace

const mvMembers<mvEditCtrl>& mvEditCtrl::members() {
    using M = mvMember<mvEditCtrl>;
    static const mvMembers<mvEditCtrl> table(&mvTextSelCtrl::members(), {
        M::property("blinkSpeed", [](mvEditCtrl& c) { return makeVFloatPtr(&c.blinkSpeed, &c); },
                    [](mvEditCtrl& c, mvVariant* v) { c.blinkSpeed = v->toFloat(); }),
        M::property("caretColor", [](mvEditCtrl& c) { return makeVInt(int32_t(c.caretColor.toU32())); },
                    [](mvEditCtrl& c, mvVariant* v) { c.caretColor = mvColor(uint32_t(v->toInt())); }),
    });
    return table;
}

mvEditCtrl::mvEditCtrl(mvModule* owner) : mvTextSelCtrl(owner) {
    // The primitive points into this object's own array, so rebuildCaret moves and recolours the
    // caret by writing the vertices in place.
    m_caretData.vertices = m_caretVertices.data();
    m_caretData.count = CARET_VERTEX_COUNT;
    m_caretData.material.flags = 0;
}

void mvEditCtrl::deleteVideoItems() {
    mvTextSelCtrl::deleteVideoItems();
    // rebuildCaret makes an item only while this is null, so clearing it lets the caret come back
    // when there is a device again.
    m_caretItem = nullptr;
}

uint8_t mvEditCtrl::caretAlpha() const {
    // Phase 0.5 gives 127 and phase -1 gives 255. The 64-bit type leaves room for the absolute
    // value of INT32_MIN.
    const int64_t scaled = saturateToInt(255.0 * double(caretPhase));
    return uint8_t(std::llabs(scaled) & 0xFF);
}

void mvEditCtrl::rebuildCaret() {
    const int32_t start = clampedStart();
    const mvVector3& scale = m_textData.scale;
    const bool sameScale = scale.x == m_measuredScale.x && scale.y == m_measuredScale.y;  // NaN never is
    if (start != m_measuredStart || textChanges() != m_measuredText || !sameScale || textItem() != m_measuredItem) {
        m_caretOffset = penBefore(start);
        m_measuredStart = start;
        m_measuredText = textChanges();
        m_measuredScale = m_textData.scale;
        m_measuredItem = textItem();
    }
    // The caret is cut at the control's edges as its text is: past them it draws nothing.
    const mvTextClip& clip = m_textData.clip;
    // The kept offset is relative to the text's origin, so a control that only moves needs no new
    // measurement.
    const float x = m_textData.position.x + m_caretOffset.x;
    const float y = m_textData.position.y + m_caretOffset.y;
    const float left = std::max(x, clip.left), top = std::max(y, clip.top);
    // The outer max keeps right from falling below left: a caret wholly past the clip's right edge
    // shrinks to zero width instead of turning inside out. The bottom edge works the same way.
    const float right = std::max(left, std::min(x + 0.12f * m_textData.scale.x, clip.right));
    const float bottom = std::max(top, std::min(y + m_textData.scale.y, clip.bottom));
    const mvVector3 corners[CARET_VERTEX_COUNT] = {
        {left, top, 0}, {right, top, 0}, {right, bottom, 0}, {left, bottom, 0}};
    const mvColor colour = caretColor.withAlpha(caretAlpha());
    for (int32_t i = 0; i < CARET_VERTEX_COUNT; ++i) {
        m_caretVertices[size_t(i)].position = corners[i];
        m_caretVertices[size_t(i)].color = colour;
    }
    if (!m_caretItem && canDraw())
        m_caretItem = video()->createPrimitiveItem(this, &m_caretData, ITEM_2D | ITEM_DYNAMIC | ITEM_QUADS);
}

bool mvEditCtrl::update(float dt) {
    if (active) {
        // Wrapping does not make the alpha jump, because it depends on |phase|: 0.98 + 0.016 * 2 =
        // 1.012 wraps to -0.988, and the alpha goes from 249 to 251.
        caretPhase = wrapPhase(caretPhase + dt * blinkSpeed);
        rebuildCaret();
    }
    return mvTextSelCtrl::update(dt);
}

// position must lie within 0..size, since std::string::replace throws past the end; callers derive
// it from clampedStart. A count reaching beyond the end is cut there.
void mvEditCtrl::replaceText(int32_t position, int32_t count, const std::string& insert, int32_t newStart) {
    std::string edited = m_text;
    edited.replace(size_t(position), size_t(count), insert);
    selStart = newStart;
    setText(edited);
}

void mvEditCtrl::deleteSelection() {
    // Both values are read before selLength is cleared, as the removal still needs the old
    // selection.
    const int32_t start = clampedStart(), count = clampedLength();
    selLength = 0;
    replaceText(start, count, std::string(), start);
}

void mvEditCtrl::keyDown(int32_t key) {
    const int32_t length = int32_t(m_text.size());
    const int32_t start = clampedStart();
    switch (key) {
    case KEY_LEFT:
        // An arrow key drops the selection and steps from its start, not its end: with 3..7
        // selected, Left goes to 2 and Right to 4.
        selLength = 0;
        selStart = start > 0 ? start - 1 : start;
        if (length > 0) rebuildSelection();
        return;
    case KEY_RIGHT:
        selLength = 0;
        selStart = start < length ? start + 1 : start;
        if (length > 0) rebuildSelection();
        return;
    case KEY_BACKSPACE:
        if (clampedLength() > 0) {
            deleteSelection();
        } else if (start > 0) {
            // Without a selection, Backspace at 4 removes the byte at 3 and the caret follows to
            // 3, while Delete removes the byte at the caret, which stays.
            replaceText(start - 1, 1, std::string(), start - 1);
        }
        return;
    case KEY_DELETE:
        if (clampedLength() > 0) {
            deleteSelection();
        } else if (start < length) {
            replaceText(start, 1, std::string(), start);
        }
        return;
    default:
        mvTextSelCtrl::keyDown(key);
    }
}

void mvEditCtrl::charTyped(int32_t character) {
    // Being unsigned, bytes from 128 up pass the test below instead of counting as negative;
    // control codes below 32 are not inserted.
    const uint8_t c = uint8_t(character & 0xFF);
    if (c >= 32) {
        const int32_t start = clampedStart(), count = clampedLength();
        selLength = 0;
        replaceText(start, count, std::string(1, char(c)), start);
        // selStart stays at the insertion point while setText runs and steps past the new byte
        // only afterwards.
        selStart = start + 1;
    }
    mvTextSelCtrl::charTyped(character);
}

bool mvEditCtrl::shortcutKey(int32_t key) {
    if (key == KEY_CUT) {
        if (clampedLength() > 0) {
            // The copy must come first, because deleteSelection clears the selection it reads.
            copySelection();
            deleteSelection();
        }
        // True even with nothing selected: the desktop then stops handling the key instead of
        // passing it on as an ordinary keyDown.
        return true;
    }
    if (key == KEY_PASTE) {
        const std::string clip = getClipboardText();
        // An empty clipboard leaves the selected text in place rather than replacing it with
        // nothing.
        if (clip.empty()) return true;
        const int32_t start = clampedStart(), count = clampedLength();
        selLength = 0;
        // The caret ends behind the pasted text: start 5 with 3 bytes gives 8. The sum is made in
        // 64 bits and capped so that it cannot overflow selStart.
        const int64_t end = int64_t(start) + int64_t(clip.size());
        replaceText(start, count, clip, int32_t(std::min<int64_t>(end, INT32_MAX)));
        return true;
    }
    return mvTextSelCtrl::shortcutKey(key);
}

void mvEditCtrl::setActive(bool newActive) {
    if (active && !newActive) {
        caretPhase = 0;
        selLength = 0;
        // update rebuilds the caret only while active, so the zero alpha of phase 0 has to reach
        // the vertices here or the caret would stay on screen as last drawn.
        rebuildCaret();
        rebuildSelection();
    }
    mvTextSelCtrl::setActive(newActive);
}
