// Text selection and edit controls with the fake video device and the in-process clipboard:
// character hit testing, mouse selection, the highlight, copying, editing keys, typing, cut and
// paste, the caret's blink, and the desktop's shortcuts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gui/mvEditCtrl.h"
#include "platform/mvSystem.h"

#include "gui/guiTesting.h"

namespace {

// Glyphs 0.5 x 0.02 = 0.01 wide, lines 1.25 x 0.02 = 0.025 apart; text at (0.01, 0.005) inside
// a control at (0.1, 0.1).
constexpr float SX = 0.02f, SY = 0.02f;

// Puts one control of the wanted type at a fixed place and turns glyph columns and line numbers
// into points, so the tests can speak of characters instead of coordinates.
class TextFields : public GuiTest {
protected:
    // The clipboard can outlive a single test, so it is emptied first; otherwise text copied by an
    // earlier test could satisfy or spoil a later check.
    TextFields() { setClipboardText(""); }

    // Rectangle, font and glyph size are the same for any content, which is what makes the offsets
    // of glyphX and lineY hold. Tests that make controls in a loop remove each one with
    // deleteModule before the next.
    template <typename T> T* field(const std::string& content) {
        T* control = makeAt<T>(nullptr, 0.1f, 0.1f, 0.5f, 0.2f);
        control->setFont("fonts/verdana", WHITE, SX, SY);
        control->setText(content);
        return control;
    }
    // The point on glyph column, line (relative to the control).
    static float glyphX(int column) { return 0.01f + (column + 0.25f) * 0.5f * SX; }
    static float lineY(int line) { return 0.005f + (line + 0.5f) * 1.25f * SY; }
};

TEST_F(TextFields, CharIndexAtFindsGlyphsAndTheCandidate) {
    auto* text = field<mvTextSelCtrl>("ab\ncdef");
    EXPECT_EQ(text->charIndexAt(glyphX(1), lineY(0)), 1);
    EXPECT_EQ(text->charIndexAt(glyphX(2), lineY(1)), 5);
    // Right of the second line's end at the first line's height: every glyph left of the point.
    EXPECT_EQ(text->charIndexAt(glyphX(6), lineY(0)), 7);
    // Below all lines: one past the last character.
    EXPECT_EQ(text->charIndexAt(glyphX(0), lineY(5)), 7);
    // A text ending in a newline: the position before it.
    text->setText("ab\n");
    EXPECT_EQ(text->charIndexAt(glyphX(0), lineY(5)), 2);
    // This point lies in the margin, left of and above the first glyph, and still answers the
    // first character.
    EXPECT_EQ(text->charIndexAt(0, 0), 0);
}

TEST_F(TextFields, MouseSelectsFromTheAnchorEitherWay) {
    auto* text = field<mvTextSelCtrl>("abcdefgh");
    record(*text, "text", {"mouseDown_MouseLeft", "mouseUp_MouseLeft"});
    text->mouseDown(glyphX(5), lineY(0), KEY_MOUSE_LEFT);
    // The press on glyph 5 set the anchor. Dragging left moves the start to 2 and keeps the anchor
    // as the end, so characters 2 to 4 are selected and the f under the anchor stays out.
    text->mouseMove(glyphX(2), lineY(0));
    EXPECT_EQ(text->selStart, 2);
    EXPECT_EQ(text->selLength, 3);
    EXPECT_EQ(text->selectedText(), "cde");
    text->mouseUp(glyphX(2), lineY(0), KEY_MOUSE_LEFT);
    // After the release a move must not change the selection; were the drag still on, glyphs 5 to
    // 7 would give length 2.
    text->mouseMove(glyphX(7), lineY(0));
    EXPECT_EQ(text->selLength, 3);
    // Press and release on one glyph: nothing selected, the start there.
    text->mouseDown(glyphX(4), lineY(0), KEY_MOUSE_LEFT);
    text->mouseUp(glyphX(4), lineY(0), KEY_MOUSE_LEFT);
    EXPECT_EQ(text->selStart, 4);
    EXPECT_EQ(text->selLength, 0);
    // The control uses up the left button itself, so neither recorded handler runs.
    EXPECT_TRUE(log.empty());
}

TEST_F(TextFields, HighlightInvertsTheFontColourAndStandsOnTheSelection) {
    auto* plain = make<mvTextSelCtrl>();
    EXPECT_EQ(plain->selectionData().colour, BLACK);
    EXPECT_EQ(plain->selectionData().background, WHITE);
    EXPECT_EQ(plain->selectionData().shadow.a, 0);

    auto* text = field<mvTextSelCtrl>("ab\ncdef");
    EXPECT_EQ(text->selectionData().colour, BLACK);
    EXPECT_EQ(text->selectionData().background, WHITE);
    text->setFont("fonts/verdana", RED, SX, SY);
    // Each colour channel is taken from 255 while alpha is kept, so red turns into cyan glyphs on
    // a background of the font colour itself.
    EXPECT_EQ(text->selectionData().colour, mvColor(0, 255, 255, 255));
    EXPECT_EQ(text->selectionData().background, RED);

    // The highlight shows bytes 4 and 5 of the text itself, laid out as the text is.
    text->selStart = 4;
    text->selLength = 2;
    // The two fields were written directly, so the highlight is rebuilt by hand before its data is
    // read.
    text->rebuildSelection();
    EXPECT_EQ(text->selectedText(), "de");
    // Both sides are C strings, so this compares addresses: the highlight must point at the text's
    // own buffer. `shown` then picks the bytes, with `to` one past the last: 4 + 2 = 6.
    EXPECT_EQ(text->selectionData().text, text->textData().text);
    EXPECT_EQ(text->selectionData().shown.from, 4u);
    EXPECT_EQ(text->selectionData().shown.to, 6u);
    EXPECT_FALSE(text->selectionData().colourCodes);
    EXPECT_EQ(text->selectionData().position.x, text->textData().position.x);
    EXPECT_EQ(text->selectionData().position.y, text->textData().position.y);
    EXPECT_EQ(text->selectionData().startX, text->textData().startX);
    EXPECT_EQ(itemKinds(*text).back(), "text");
}

TEST_F(TextFields, SetTextKeepsTheStartInsideAndAddLineAppends) {
    auto* text = field<mvTextSelCtrl>("abcdef");
    text->selStart = 4;
    text->selLength = 2;
    text->setText("abcde");
    // The new text has 5 characters, so start 4 is still inside, but only one of the two selected
    // characters is left.
    EXPECT_EQ(text->selStart, 4);
    EXPECT_EQ(text->selectedText(), "e");
    text->setText("ab");
    EXPECT_EQ(text->selStart, 2);
    EXPECT_EQ(text->selLength, 0);
    // A negative start ends up at the end of the new text, here 3, and not at 0.
    text->selStart = -5;
    text->setText("xyz");
    EXPECT_EQ(text->selStart, 3);

    text->setText("");
    call(*text, "addLine", {1});
    call(*text, "addLine", {2});
    EXPECT_EQ(text->text(), "1\n2\n");
    // Shown as written: no placeholders.
    text->setText("100%0");
    EXPECT_STREQ(text->textData().text, "100%0");
}

TEST_F(TextFields, ControlCCopiesTheSelectionAndIsAlwaysHandled) {
    auto* text = field<mvTextSelCtrl>("one\ntwo");
    setClipboardText("kept");
    EXPECT_TRUE(text->shortcutKey(mvTextSelCtrl::KEY_COPY));
    EXPECT_EQ(getClipboardText(), "kept");
    text->selStart = 2;
    text->selLength = 3;
    EXPECT_TRUE(text->shortcutKey(mvTextSelCtrl::KEY_COPY));
    EXPECT_EQ(getClipboardText(), "e\nt");
    // Pasting belongs to the edit control; here the answer is false, so the caller can tell that
    // the key was not used.
    EXPECT_FALSE(text->shortcutKey(mvEditCtrl::KEY_PASTE));
}

// ---- Edit control ----

struct EditCase {
    const char* name;
    const char* text;
    // Written straight into the control's fields, so they may lie outside the text, as in the last
    // two rows.
    int32_t selStart, selLength;
    const char* clipboard;
    std::vector<int32_t> keys;  // key codes; 1000 + c types character c; -k is shortcut k
    const char* wantText;
    int32_t wantStart, wantLength;
    const char* wantClipboard;
};

// The cast keeps characters above 127 from turning negative where char is signed, so the result
// stays within 1000 to 1255; 'a' becomes 1097.
constexpr int32_t typed(char c) { return 1000 + uint8_t(c); }
constexpr int32_t shortcut(int32_t key) { return -key; }

// Left and Right step from the selection's start and drop the selection: start 2 with length 2
// goes to 1, and start 1 with length 2 goes to 2, not to the selection's end at 3. For Delete,
// start -5 with length 7 covers all of "ab".
const EditCase EDIT_CASES[] = {
    {"type into empty", "", 0, 0, "", {typed('a'), typed('b')}, "ab", 2, 0, ""},
    {"type over selection", "abcd", 1, 2, "", {typed('x')}, "axd", 2, 0, ""},
    {"backspace at start", "ab", 0, 0, "", {KEY_BACKSPACE}, "ab", 0, 0, ""},
    {"backspace", "abc", 2, 0, "", {KEY_BACKSPACE}, "ac", 1, 0, ""},
    {"backspace selection", "abcd", 1, 2, "", {KEY_BACKSPACE}, "ad", 1, 0, ""},
    {"delete at end", "ab", 2, 0, "", {KEY_DELETE}, "ab", 2, 0, ""},
    {"delete", "abc", 1, 0, "", {KEY_DELETE}, "ac", 1, 0, ""},
    {"delete selection", "abcd", 0, 3, "", {KEY_DELETE}, "d", 0, 0, ""},
    {"left at 0", "ab", 0, 2, "", {KEY_LEFT}, "ab", 0, 0, ""},
    {"left with selection", "abcd", 2, 2, "", {KEY_LEFT}, "abcd", 1, 0, ""},
    {"right with selection", "abcd", 1, 2, "", {KEY_RIGHT}, "abcd", 2, 0, ""},
    {"right at end", "ab", 2, 0, "", {KEY_RIGHT}, "ab", 2, 0, ""},
    {"control characters", "ab", 1, 0, "", {typed('\t'), typed('\r'), typed('\x1b')}, "ab", 1, 0, ""},
    {"cut", "abcd", 1, 2, "", {shortcut(mvEditCtrl::KEY_CUT)}, "ad", 1, 0, "bc"},
    {"cut nothing", "abcd", 1, 0, "x", {shortcut(mvEditCtrl::KEY_CUT)}, "abcd", 1, 0, "x"},
    {"copy", "abcd", 1, 2, "", {shortcut(mvTextSelCtrl::KEY_COPY)}, "abcd", 1, 2, "bc"},
    {"paste empty", "ab", 1, 0, "", {shortcut(mvEditCtrl::KEY_PASTE)}, "ab", 1, 0, ""},
    {"paste verbatim", "ab", 1, 0, "P\nQ", {shortcut(mvEditCtrl::KEY_PASTE)}, "aP\nQb", 4, 0, "P\nQ"},
    {"paste over selection", "abcd", 1, 2, "Z", {shortcut(mvEditCtrl::KEY_PASTE)}, "aZd", 2, 0, "Z"},
    {"start past the end", "ab", 1000000000, 0, "", {typed('x')}, "abx", 3, 0, ""},
    {"negative start", "ab", -5, 7, "", {KEY_DELETE}, "", 0, 0, ""},
};

class Edit : public TextFields {
protected:
    void press(mvEditCtrl& edit, int32_t key) {
        // Plain key codes have to lie in 0 to 999, or they would be taken for characters or
        // shortcuts.
        if (key >= 1000) {
            edit.charTyped(key - 1000);
        } else if (key < 0) {
            // Even a cut without a selection or a paste from an empty clipboard must count as
            // handled.
            EXPECT_TRUE(edit.shortcutKey(-key));
        } else {
            edit.keyDown(key);
        }
    }
};

TEST_F(Edit, KeysTypingAndClipboardFollowTheTable) {
    for (const EditCase& c : EDIT_CASES) {
        auto* edit = field<mvEditCtrl>(c.text);
        record(*edit, "edit", {"keyDown"});
        setClipboardText(c.clipboard);
        edit->selStart = c.selStart;
        edit->selLength = c.selLength;
        for (int32_t key : c.keys) press(*edit, key);
        EXPECT_EQ(edit->text(), c.wantText) << c.name;
        EXPECT_EQ(edit->selStart, c.wantStart) << c.name;
        EXPECT_EQ(edit->selLength, c.wantLength) << c.name;
        EXPECT_EQ(getClipboardText(), c.wantClipboard) << c.name;
        // The keys in the table are used up by the control even where they change nothing, such as
        // Backspace at the start, so the script's keyDown event stays silent.
        EXPECT_TRUE(log.empty()) << c.name;
        edit->deleteModule();
    }
}

TEST_F(Edit, OtherKeysAndEveryCharacterGoOn) {
    auto* panel = field<mvEditCtrl>("");
    auto* inner = makeAt<mvEditCtrl>(panel, 0, 0, 0.2f, 0.05f);
    // Makes the inner control the active child, the one that receives what the panel passes on.
    inner->activateFromClick();
    record(*panel, "panel", {"keyDown"});
    panel->keyDown(KEY_UP);
    panel->keyDown(KEY_LEFT);
    panel->charTyped('\t');
    panel->charTyped('q');
    // Left is an editing key and is used up even in an empty text; Up means nothing to the control
    // and reaches the event.
    EXPECT_EQ(log, std::vector<std::string>{"panel:keyDown(Up)"});
    EXPECT_EQ(panel->text(), "q");
    // A character is inserted by the panel and also handed to its active child, so both texts get
    // the q, while neither keeps the tab.
    EXPECT_EQ(inner->text(), "q");
}

TEST_F(Edit, OddSelectionsNeverThrow) {
    const int32_t starts[] = {1000000000, -5, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    const int32_t keys[] = {KEY_LEFT, KEY_RIGHT, KEY_BACKSPACE, KEY_DELETE, typed('z'),
                            shortcut(mvEditCtrl::KEY_PASTE), shortcut(mvEditCtrl::KEY_CUT),
                            shortcut(mvTextSelCtrl::KEY_COPY)};
    setClipboardText("clip");
    for (int32_t start : starts) {
        for (int32_t key : keys) {
            auto* edit = field<mvEditCtrl>("abc");
            edit->selStart = start;
            // Start and length take the same extreme value, so their sum does not fit 32 bits for
            // the largest and smallest int32_t; clipping the selection must not depend on that
            // sum.
            edit->selLength = start;
            EXPECT_NO_THROW(press(*edit, key));
            EXPECT_NO_THROW(edit->rebuildCaret());
            EXPECT_NO_THROW(edit->rebuildSelection());
            // The longest result is "abc" with "clip" pasted in, 7 characters.
            EXPECT_LE(edit->text().size(), 8u);
            edit->deleteModule();
        }
    }
}

TEST_F(Edit, CaretBlinksAtTheSelectionStartWhileActive) {
    auto* edit = field<mvEditCtrl>("abc");
    edit->update(0.1f);
    EXPECT_EQ(edit->caretItem(), nullptr);
    // Alpha is the phase's distance from 0 times 255, truncated: 0.5 gives 127.5 and so 127, and
    // -0.25 gives 63.75 and so 63.
    const struct {
        float phase;
        uint8_t alpha;
    } alphas[] = {{0.5f, 127}, {-1, 255}, {0, 0}, {1, 255}, {-0.25f, 63}};
    for (const auto& a : alphas) {
        edit->caretPhase = a.phase;
        EXPECT_EQ(edit->caretAlpha(), a.alpha) << a.phase;
    }
    edit->caretPhase = 0;
    edit->selStart = 2;
    edit->setActive(true);
    // The phase advances by time times blink speed: 0.25 s at the default speed of 2 gives 0.5.
    edit->update(0.25f);
    ASSERT_NE(edit->caretItem(), nullptr);
    EXPECT_EQ(static_cast<FakeItem*>(edit->caretItem())->flags, uint32_t(ITEM_2D | ITEM_DYNAMIC | ITEM_QUADS));
    EXPECT_FLOAT_EQ(edit->caretPhase, 0.5f);
    const mvVertex* v = edit->caretData().vertices;
    // The caret stands before character 2, two glyph widths of 0.01 right of the text's origin. It
    // is 0.12 x 0.02 = 0.0024 wide and one glyph height tall.
    const float x = edit->textData().position.x + 2 * 0.5f * SX, y = edit->textData().position.y;
    EXPECT_FLOAT_EQ(v[0].position.x, x);
    EXPECT_FLOAT_EQ(v[2].position.x, x + 0.12f * SX);
    EXPECT_FLOAT_EQ(v[2].position.y, y + SY);
    EXPECT_EQ(v[0].color, WHITE.withAlpha(127));
    // Period 2 / speed: back at the same phase a second later.
    for (int i = 0; i < 20; ++i) edit->update(0.05f);
    // One second at speed 2 adds 2, the whole span from -1 to 1, so the phase wraps once. The
    // tolerance covers the rounding of twenty float steps.
    EXPECT_NEAR(edit->caretPhase, 0.5f, 1e-4);

    // Deactivation: invisible caret, no selection; text and start stay.
    edit->selLength = 1;
    edit->setActive(false);
    EXPECT_EQ(edit->caretPhase, 0);
    EXPECT_EQ(edit->caretData().vertices[0].color.a, 0);
    EXPECT_EQ(edit->selLength, 0);
    EXPECT_EQ(edit->selStart, 2);
    EXPECT_EQ(edit->text(), "abc");
    edit->update(0.25f);
    // An inactive control must not advance the phase, or the hidden caret would fade in again.
    EXPECT_EQ(edit->caretPhase, 0);
}

TEST_F(Edit, AnyBlinkSpeedKeepsThePhaseInRange) {
    // At 1e30 a wrap that takes off 2 at a time would never finish, because the subtraction is
    // lost in float rounding; infinity and NaN would spoil the phase for good if they got into it.
    const float speeds[] = {INFINITY, -INFINITY, 1e30f, -1e30f, NAN, -5, 1e7f, 0};
    for (float speed : speeds) {
        auto* edit = field<mvEditCtrl>("abc");
        edit->setActive(true);
        edit->blinkSpeed = speed;
        for (int i = 0; i < 50; ++i) {
            edit->update(0.02f);
            // A NaN phase fails here as well, since comparisons with NaN are false.
            EXPECT_GE(edit->caretPhase, -1) << speed;
            EXPECT_LE(edit->caretPhase, 1) << speed;
        }
        edit->deleteModule();
    }
    // A negative speed runs the same triangle wave backwards.
    auto* edit = field<mvEditCtrl>("abc");
    edit->setActive(true);
    edit->blinkSpeed = -2;
    // The phase starts at 0 and goes to -0.25; the next step takes off 1 more, and -1.25 + 2 =
    // 0.75. These values are exact in binary, so plain equality works below.
    edit->update(0.125f);
    edit->update(0.5f); // -1.25 is 0.75 on the wave
    EXPECT_EQ(edit->caretPhase, 0.75f);
    EXPECT_EQ(edit->caretAlpha(), 191);
    // 0 freezes it.
    edit->blinkSpeed = 0;
    edit->update(0.5f);
    EXPECT_EQ(edit->caretPhase, 0.75f);
}

TEST_F(Edit, ItemsAreForgottenWithTheModulesItems) {
    auto* edit = field<mvEditCtrl>("abc");
    edit->setActive(true);
    edit->selLength = 1;
    edit->rebuildSelection();
    edit->update(0.1f);
    ASSERT_NE(edit->caretItem(), nullptr);
    ASSERT_NE(edit->selectionItem(), nullptr);
    // The control keeps its own pointers to the caret and highlight items, so they must be cleared
    // along with the items or they would dangle.
    edit->deleteVideoItems();
    EXPECT_EQ(edit->caretItem(), nullptr);
    EXPECT_EQ(edit->selectionItem(), nullptr);
    // An active control makes its caret item again on the next update.
    edit->update(0.1f);
    EXPECT_NE(edit->caretItem(), nullptr);
}

// ---- Desktop shortcuts ----

TEST_F(Edit, ControlHeldAcrossATargetSwitchDoesNotMakeShortcuts) {
    auto* desktop = makeAt<mvDesktop>(nullptr, 0, 0, 1, 0.75f);
    auto* edit = makeAt<mvEditCtrl>(desktop, 0.1f, 0.1f, 0.5f, 0.1f);
    edit->activateFromClick();
    setClipboardText("pasted");
    desktop->setFocus(true);
    desktop->keyDown(KEY_CONTROL);
    desktop->setFocus(false); // the keys go elsewhere, Control is released there
    // Getting the focus back must not bring the old Control state with it: its release was never
    // seen here, and the V below would paste instead of typing.
    desktop->setFocus(true);
    // The V key's code is reckoned from KEY_A, which relies on letter keys being numbered
    // consecutively.
    desktop->keyDown(KEY_A + ('V' - 'A'));
    desktop->charTyped('v');
    EXPECT_EQ(edit->text(), "v");
    EXPECT_EQ(edit->selStart, 1);

    // Held now: Control+V pastes and goes no further.
    desktop->keyDown(KEY_CONTROL);
    // Recording starts only now, so the plain V press above cannot show up in the log.
    record(*edit, "edit", {"keyDown"});
    desktop->keyDown(KEY_A + ('V' - 'A'));
    EXPECT_EQ(edit->text(), "vpasted");
    EXPECT_TRUE(log.empty());
}

} // namespace
