// The control base: construction, layout, text alignment, appearance, text with placeholders,
// the visibility blend, render items and the script members.
#include <gtest/gtest.h>

#include "script/mvVObject.h"

#include "gui/guiTesting.h"

namespace {

using Control = GuiTest;

TEST_F(Control, StartsHiddenWithoutItemsAndWithTheDefaultTextLook) {
    mvControl* control = make();
    EXPECT_FALSE(control->isVisible());
    EXPECT_TRUE(control->videoItems().empty());
    // Four vertices make the one background quad, and sixteen make four border quads, one for each
    // side.
    EXPECT_EQ(control->backgroundData().count, 4);
    EXPECT_EQ(control->borderData().count, 16);
    // The default colours are fully transparent, so a new control has a look stored but nothing to
    // draw, and no render item is made for it.
    EXPECT_EQ(control->background, WHITE.withAlpha(0));
    EXPECT_EQ(control->borderColor, BLACK.withAlpha(0));
    EXPECT_EQ(control->shadowColor, BLACK.withAlpha(128));
    const mvTextData& data = control->textData();
    EXPECT_EQ(data.text, nullptr);
    EXPECT_EQ(data.font, "fonts/verdana");
    EXPECT_FLOAT_EQ(data.scale.x, 0.015f);
    EXPECT_FLOAT_EQ(data.scale.y, 0.015f);
    EXPECT_EQ(data.colour, WHITE);
    EXPECT_EQ(data.shadow.a, 0);
    EXPECT_EQ(data.background.a, 0);
    EXPECT_EQ(control->textAlign, ALIGN_TOP + ALIGN_LEFT);
}

TEST_F(Control, LaysOutRelativeToTheParentControlWithTheBorderInset) {
    mvControl* panel = makeAt(nullptr, 0.1f, 0.2f, 0.5f, 0.4f);
    mvControl* button = make(panel);
    button->setBorder(RED, 0.01f, BORDER_ALL);
    // The absolute place is the parent's plus the control's own: 0.1 + 0.05 = 0.15 across and 0.2
    // + 0.1 = 0.3 down.
    button->setRect(0.05f, 0.1f, 0.2f, 0.1f);
    EXPECT_FLOAT_EQ(button->absLeft, 0.15f);
    EXPECT_FLOAT_EQ(button->absTop, 0.3f);

    const float x = 0.15f, y = 0.3f, w = 0.2f, h = 0.1f, b = 0.01f;
    struct Corner {
        float x, y;
    };
    // The background is inset by the border width on every side, so here it covers 0.16 to 0.34
    // across and 0.31 to 0.39 down. The corners run from top left to top right, bottom right and
    // bottom left.
    const Corner background[] = {{x + b, y + b}, {x + w - b, y + b}, {x + w - b, y + h - b}, {x + b, y + h - b}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(button->backgroundData().vertices[i].position.x, background[i].x) << i;
        EXPECT_FLOAT_EQ(button->backgroundData().vertices[i].position.y, background[i].y) << i;
    }
    // Each side is a quad between the outer edge and the inset one, so neighbouring sides meet
    // along the corner diagonals. The order of the sides matters beyond the layout: the side mask
    // hides vertices in groups of four, in this same order.
    const Corner border[] = {
        {x + b, y + b}, {x, y}, {x + w, y}, {x + w - b, y + b},                                  // top
        {x + w - b, y + h - b}, {x + w, y + h}, {x, y + h}, {x + b, y + h - b},                  // bottom
        {x + b, y + b}, {x, y}, {x, y + h}, {x + b, y + h - b},                                  // left
        {x + w, y}, {x + w - b, y + b}, {x + w - b, y + h - b}, {x + w, y + h},                  // right
    };
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(button->borderData().vertices[i].position.x, border[i].x) << i;
        EXPECT_FLOAT_EQ(button->borderData().vertices[i].position.y, border[i].y) << i;
        EXPECT_EQ(button->borderData().vertices[i].position.z, 0) << i;
    }

    // Moving the parent lays out the children; adding a child does not lay it out.
    panel->setPosition(0.3f, 0.2f);
    EXPECT_FLOAT_EQ(button->absLeft, 0.35f);
    mvControl* late = make(panel);
    // The field is written directly, which skips the layout, so absLeft keeps its initial 0 until
    // something lays the control out.
    late->left = 0.1f;
    EXPECT_FLOAT_EQ(late->absLeft, 0);
}

TEST_F(Control, AlignsTextByTheAlignmentBitsAndMargins) {
    // "Hello": 5 characters * 0.5 * 0.015 = 0.0375 wide; glyph height 0.015.
    const float tw = 0.0375f, th = 0.015f;
    // The expected places below also fix the default margins, 0.01 at the sides and 0.005 at the
    // top and bottom.
    const float l = 0.2f, t = 0.1f, w = 0.4f, h = 0.2f;
    struct Case {
        int32_t align;
        float x, y;
    };
    // Right and bottom measure back from the far edge: 0.2 + 0.4 - 0.01 - 0.0375 = 0.5525 and 0.1
    // + 0.2 - 0.005 - 0.015 = 0.28. Centre and middle split the free space and ignore the margins:
    // 0.2 + 0.3625 / 2 = 0.38125. With no bits set the text goes to the top left.
    const Case cases[] = {
        {ALIGN_TOP + ALIGN_LEFT, l + 0.01f, t + 0.005f},
        {ALIGN_RIGHT + ALIGN_BOTTOM, l + w - 0.01f - tw, t + h - 0.005f - th},
        {ALIGN_CENTER + ALIGN_MIDDLE, l + (w - tw) / 2, t + (h - th) / 2},
        {ALIGN_RIGHT + ALIGN_CENTER, l + w - 0.01f - tw, t + 0.005f}, // right wins over centre
        {ALIGN_BOTTOM + ALIGN_MIDDLE, l + 0.01f, t + h - 0.005f - th}, // bottom over middle
        {0, l + 0.01f, t + 0.005f},
    };
    mvControl* control = makeAt(nullptr, l, t, w, h);
    control->setText("Hello");
    for (const Case& c : cases) {
        set(*control, "textAlign", makeVInt(c.align));
        EXPECT_FLOAT_EQ(control->textData().position.x, c.x) << c.align;
        EXPECT_FLOAT_EQ(control->textData().position.y, c.y) << c.align;
    }
    call(*control, "setMargins", {0, 0, 0, 0});
    set(*control, "textAlign", makeVInt(ALIGN_TOP + ALIGN_LEFT));
    // Without margins the text starts exactly at the control's left edge.
    EXPECT_FLOAT_EQ(control->textData().position.x, l);
}

TEST_F(Control, SubstitutesPlaceholdersAtEachVisibleUpdate) {
    struct Case {
        const char* text;
        const char* shown;
        bool substituted;
    };
    // A '%' takes the next character with it. A digit is replaced by that argument, or by nothing
    // when it is unset; any other character leaves a single '%', so "%a%0" loses its a and becomes
    // "%42". A '%' at the very end stays.
    const Case cases[] = {
        {"Score: %0", "Score: 42", true},
        {"Unset: %5|", "Unset: |", true},
        {"100%% of %0", "100% of 42", true},
        {"100%%", "100%%", false}, // no placeholder: drawn unchanged
        {"%a%0", "%42", true},
        {"ends in %", "ends in %", true},
        {"%1%0", "x42", true},
        {"\xe9%\xb5", "\xe9%", true}, // a byte above 0x7F is no digit
        {"", "", false},
    };
    mvControl* control = makeAt(nullptr, 0, 0, 1, 1);
    control->setArg(0, makeVInt(42));
    control->setArg(1, makeVString("x"));
    for (const Case& c : cases) {
        control->setText(c.text);
        EXPECT_EQ(control->needsSubstitution(), c.substituted) << c.text;
        // Text that needs substitution is built in update, so right after setText there is nothing
        // to draw yet.
        if (c.substituted) {
            EXPECT_EQ(text(*control), "<null>") << c.text;
        }
        control->update(0.01f);
        EXPECT_EQ(text(*control), c.shown) << c.text;
    }
}

TEST_F(Control, PlaceholdersFollowTheValuesTheyAreGiven) {
    mvControl* control = makeAt(nullptr, 0.25f, 0, 1, 1);
    mvControl* other = makeAt(nullptr, 0.5f, 0, 1, 1);
    ValueRef score(makeVInt(1));
    // The array holds plain references: score's is released by its ValueRef, while the index value
    // has no other holder and is released by hand after the call.
    const mvArgList args{makeVInt(0), score.get()};
    control->callMethod("setArg", nullptr, args);
    args[0]->release();
    // Reading left gives a value tied to the field itself, so the later write to other->left shows
    // up in the text without another setArg.
    control->setArg(1, other->callMethod("left", nullptr, mvNoArgs));
    control->setText("%0 at %1");

    control->update(0.01f);
    EXPECT_EQ(text(*control), "1 at 0.500");
    score->setInt(7); // an assignment of the same type changes the value in place
    other->left = 0.75f;
    control->update(0.01f);
    EXPECT_EQ(text(*control), "7 at 0.750");
    EXPECT_EQ(call(*control, "getArg", {0}), "7");
    // Index 9 is valid but was never set, and 10 is past the last argument. Both read as no value.
    EXPECT_EQ(call(*control, "getArg", {9}), "<none>");
    EXPECT_EQ(call(*control, "getArg", {10}), "<none>");

    // Hidden: the text is not rebuilt; out-of-range indices store nothing.
    control->setVisible(false);
    // The new value must not appear in the text, because update leaves a hidden control's text
    // alone.
    score->setInt(8);
    control->setArg(-1, makeVInt(3));
    control->setArg(10, makeVInt(3));
    control->update(0.01f);
    EXPECT_EQ(text(*control), "7 at 0.750");
}

TEST_F(Control, RebuildsAndMeasuresTheTextOnlyWhenItChanges) {
    mvControl* control = makeAt(nullptr, 0.25f, 0, 0.5f, 0.5f);
    ValueRef score(makeVInt(1));
    // The control gets a reference of its own, so that the ValueRef can still release the one it
    // holds.
    control->setArg(0, score->addRef());
    control->textAlign = ALIGN_RIGHT;
    control->setText("Score %0");
    control->update(0.01f);
    // Both sides of the later comparison are char pointers, so it compares addresses and not
    // characters. An equal address shows that the text was not built again.
    const char* shown = control->textData().text;
    const int32_t measured = video->measurements;
    control->update(0.01f);
    control->update(0.01f);
    EXPECT_EQ(control->textData().text, shown);
    EXPECT_EQ(video->measurements, measured);

    // A new value is shown and aligned at the next update; so is the same text set again.
    score->setInt(20);
    control->update(0.01f);
    EXPECT_EQ(text(*control), "Score 20");
    // One changed value costs one measurement, since aligning to the right needs the new width.
    EXPECT_EQ(video->measurements, measured + 1);
    // "Score 20" has 8 characters, and at 0.5 * 0.015 each it is 0.06 wide. The control's right
    // edge is 0.25 + 0.5 = 0.75, so the text starts at 0.75 - 0.01 - 0.06 = 0.68.
    EXPECT_FLOAT_EQ(control->textData().position.x, 0.75f - 0.01f - 8 * FAKE_ADVANCE * 0.015f);
    control->setText("Score %0");
    // Setting an equal text still discards the one already built; there is no shortcut for an
    // unchanged string.
    EXPECT_EQ(text(*control), "<null>");
    control->update(0.01f);
    EXPECT_EQ(text(*control), "Score 20");

    // Moving the control aligns the unchanged text at its new place.
    control->setPosition(0.125f, 0);
    control->update(0.01f);
    // The right edge is now 0.125 + 0.5 = 0.625, which puts the same text at 0.625 - 0.01 - 0.06 =
    // 0.555.
    EXPECT_FLOAT_EQ(control->textData().position.x, 0.625f - 0.01f - 8 * FAKE_ADVANCE * 0.015f);
}

TEST_F(Control, MakesEachItemAtItsFirstUseInCallOrder) {
    mvControl* control = makeAt(nullptr, 0, 0, 0.5f, 0.5f);
    EXPECT_TRUE(control->videoItems().empty());
    control->setText("Hello");
    control->setBackground(BLUE, true);
    control->setBorder(RED, 0.01f, BORDER_ALL);
    // The items stand in the order of the calls above: text, then background, then border.
    EXPECT_EQ(itemKinds(*control), (std::vector<std::string>{"text", "primitive", "primitive"}));
    const auto* background = static_cast<FakeItem*>(control->backgroundItem());
    EXPECT_EQ(background->flags, ITEM_2D | ITEM_DYNAMIC | ITEM_QUADS);
    EXPECT_EQ(static_cast<FakeItem*>(control->textItem())->flags, ITEM_2D | ITEM_DYNAMIC);

    // Later calls reuse the items. Every item reads its data in place; the background item is
    // handed its data again only when the image changes (a background write clears it), so
    // that it takes the new texture.
    control->setBackground(GREEN, true);
    control->setBorder(BLUE, 0.02f, BORDER_ALL);
    control->setText("Again");
    control->setFont("fonts/other", YELLOW, 0.02f, 0.02f);
    EXPECT_EQ(control->videoItems().size(), 3u);
    EXPECT_EQ(background->updates, 1);

    // Colour, hover and activation changes only recolour the vertices.
    control->setHotBackground(RED);
    control->mouseEnter();
    // The vertices are read in place, so the new colour takes effect without handing the data to
    // the item again. The update count checked below stays at 1.
    EXPECT_EQ(control->backgroundData().vertices[0].color, RED);
    control->mouseLeave();
    control->setActive(true);
    control->setActive(false);
    set(*control, "imageColor", makeVInt(int32_t(YELLOW.toU32())));
    EXPECT_EQ(control->backgroundData().vertices[0].color, YELLOW);
    EXPECT_EQ(background->updates, 1);
    set(*control, "image", makeVString("textures/logo.dds"));
    // The image changes the texture, which recolouring cannot carry over, so the background item
    // is handed its data a second time.
    EXPECT_EQ(background->updates, 2);
    EXPECT_EQ(control->videoItems().size(), 3u);
    EXPECT_EQ(text(*control), "Again");
    EXPECT_EQ(control->textData().colour, YELLOW);
    EXPECT_FLOAT_EQ(control->textData().scale.y, 0.02f);
}

TEST_F(Control, WithoutVideoStoresTheLookAndMakesItemsLater) {
    // The control is made without an owner, so it has no video to get items from.
    auto* control = new mvControl(nullptr);
    control->setText("Hi");
    control->setBackground(BLUE, true);
    EXPECT_TRUE(control->videoItems().empty());
    EXPECT_EQ(text(*control), "Hi");

    control->setOwner(video);
    control->setBackground(RED, true);
    // Gaining an owner does not make up for the earlier calls. Only the background has an item,
    // because only its setter ran again; the text waits for its next call.
    EXPECT_EQ(itemKinds(*control), (std::vector<std::string>{"primitive"}));
    EXPECT_EQ(control->backgroundData().vertices[0].color, RED);
}

TEST_F(Control, ADeletedControlMakesNoItemsAndForgetsItsOwn) {
    mvControl* control = makeAt(nullptr, 0, 0, 1, 1);
    control->setText("Hello");
    control->addRef(); // a script still holds it while it is deleted
    control->destroyAndRelease();
    // The control forgets its items when it is destroyed, so that later calls through the script's
    // reference cannot reach an item that is gone.
    EXPECT_EQ(control->textItem(), nullptr);
    control->setBackground(RED, true);
    control->setBorder(RED, 0.1f, BORDER_ALL);
    control->setText("After");
    EXPECT_TRUE(control->videoItems().empty());
    // This gives back the reference added above; the control may not be used after it.
    control->release();
}

TEST_F(Control, ColoursFollowHotActiveAndVisibility) {
    mvControl* control = makeAt(nullptr, 0, 0, 1, 1);
    control->setBackground(mvColor(10, 20, 30, 200), true);
    control->setHotBackground(mvColor(40, 50, 60, 100));
    EXPECT_EQ(control->backgroundData().vertices[2].color, mvColor(10, 20, 30, 200));
    control->setActive(true);
    // An active control shows the hot colour even without the pointer over it.
    EXPECT_EQ(control->backgroundData().vertices[2].color, mvColor(40, 50, 60, 100));
    // setVisibility picks the hot colour only while hot, not for active alone.
    control->setVisibility(0.5f);
    // The alpha is 200 * 0.5 = 100 on the plain colour, although the control is still active.
    EXPECT_EQ(control->backgroundData().vertices[2].color, mvColor(10, 20, 30, 100));
    // Not clamped: the alpha is the low byte of the truncated product.
    control->setVisibility(2);
    // 200 * 2 = 400 keeps only its low byte, 144. The opaque text gets 255 * 2 = 510, which
    // becomes 254.
    EXPECT_EQ(control->backgroundData().vertices[0].color.a, uint8_t(400 & 0xFF));
    EXPECT_EQ(control->textData().colour.a, uint8_t(510 & 0xFF));
}

TEST_F(Control, BorderSideMaskHidesTheMaskedQuads) {
    mvControl* control = makeAt(nullptr, 0, 0, 1, 1);
    // These two values serve both calls below and are released at the end of the test. Leaving out
    // the third argument, the side mask, draws all four sides.
    const mvArgList all{makeVInt(int32_t(RED.toU32())), makeVFloat(0.005f)};
    control->callMethod("setBorder", nullptr, all);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(control->borderData().vertices[i].color, RED) << i;

    ValueRef mask(makeVInt(BORDER_TOP + BORDER_LEFT));
    const mvArgList some{all[0], all[1], mask.get()};
    control->callMethod("setBorder", nullptr, some);
    // Vertices 0 to 3 belong to the top, 4 to 7 to the bottom, 8 to 11 to the left and 12 to 15 to
    // the right, so i / 4 picks the side.
    const uint8_t quadAlpha[4] = {255, 0, 255, 0}; // top, bottom, left, right
    for (int i = 0; i < 16; ++i) EXPECT_EQ(control->borderData().vertices[i].color.a, quadAlpha[i / 4]) << i;
    EXPECT_FLOAT_EQ(control->borderWidth, 0.005f);

    // Fading keeps the masked sides hidden.
    control->setVisibility(0.5f);
    // Halving truncates, so 255 becomes 127. A masked side has alpha 0 and stays at 0, which is
    // what keeps a fade from bringing it back.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(control->borderData().vertices[i].color.a, quadAlpha[i / 4] / 2) << i;
    for (mvVariant* value : all) value->release();
}

TEST_F(Control, ImageAndBackgroundWrites) {
    mvControl* control = makeAt(nullptr, 0, 0, 1, 1);
    set(*control, "image", makeVString("textures/logo.dds"));
    EXPECT_EQ(control->backgroundData().material.texture[0], "textures/logo.dds");
    // Setting an image turns the transparent default background into opaque white, so that the
    // texture shows in its own colours.
    EXPECT_EQ(control->background, WHITE);
    EXPECT_FLOAT_EQ(control->backgroundData().vertices[2].u, 1);
    EXPECT_FLOAT_EQ(control->backgroundData().vertices[2].v, 1);

    set(*control, "imageColor", makeVInt(int32_t(RED.toU32())));
    // imageColor tints the image and keeps it, while a write to background removes it.
    EXPECT_EQ(control->backgroundData().material.texture[0], "textures/logo.dds");
    EXPECT_EQ(control->backgroundData().vertices[0].color, RED);

    set(*control, "background", makeVInt(int32_t(BLUE.toU32())));
    EXPECT_EQ(control->backgroundData().material.texture[0], "");
    // The plain and the hot colour are set together, so a control given only a background does not
    // change under the pointer.
    EXPECT_EQ(control->hotBackground, BLUE);
    EXPECT_FLOAT_EQ(control->backgroundData().vertices[2].u, 1); // coordinates stay

    // Written only: a read goes on to the module, which fires it as an event.
    record(*control, "c", {"background"});
    EXPECT_EQ(call(*control, "background"), "<none>");
    EXPECT_EQ(log, (std::vector<std::string>{"c:background"}));
}

TEST_F(Control, BlendShowsFadesAndHides) {
    mvControl* control = make();
    control->setBackground(mvColor(0, 0, 255, 200), true);
    control->blend(1, 0.5f);
    EXPECT_TRUE(control->isVisible());
    // The blend shows the control at once but starts it from visibility 0, so the first frame is
    // still fully transparent.
    EXPECT_FLOAT_EQ(control->visibility, 0);
    control->update(0.25f);
    EXPECT_FLOAT_EQ(control->visibility, 0.5f);
    // Half of the 0.5 seconds has passed, so the alpha is 200 * 0.5 = 100.
    EXPECT_EQ(control->backgroundData().vertices[0].color.a, 100);
    control->update(0.3f);
    // 0.25 + 0.3 runs past the 0.5 seconds; the step stops at the target instead of overshooting,
    // and the blend ends.
    EXPECT_FLOAT_EQ(control->visibility, 1);
    EXPECT_FALSE(control->isBlending());

    control->blend(0, 0.1f);
    control->update(0.05f);
    // Halfway through the fade the control still counts as visible. It is hidden only when the
    // blend arrives at 0.
    EXPECT_TRUE(control->isVisible());
    control->update(0.05f);
    EXPECT_FLOAT_EQ(control->visibility, 0);
    EXPECT_FALSE(control->isVisible());

    // A later blend of a hidden control starts from 0; no time (or a negative one) ends at the
    // next step, as does a blend to where the control already is.
    struct Case {
        float from, target, seconds;
    };
    for (const Case c : {Case{0, 0.5f, 0}, Case{1, 0.5f, -2}, Case{1, 1, 0}, Case{1, 1, 0.5f}, Case{1, 0, 0}}) {
        // An earlier case may have ended hidden, and a blend from hidden would start at 0 and
        // ignore the visibility set next.
        control->setVisible(true);
        control->setVisibility(c.from);
        control->blend(c.target, c.seconds);
        control->update(0.01f);
        EXPECT_FALSE(control->isBlending()) << c.from << " " << c.target << " " << c.seconds;
        EXPECT_FLOAT_EQ(control->visibility, c.target);
        EXPECT_EQ(control->isVisible(), c.target != 0);
    }
}

TEST_F(Control, ScriptMembersNeedTheirArgumentCounts) {
    mvControl* control = makeAt(nullptr, 0, 0, 1, 1);
    record(*control, "c", {"setRect", "setBorder"});
    // A call with the wrong number of arguments is not taken as the member. It goes on to the
    // module, which fires it as an event, and the rectangle stays as it was.
    EXPECT_EQ(call(*control, "setRect", {1, 2, 3}), "<none>");
    EXPECT_EQ(call(*control, "setBorder", {255}), "<none>");
    EXPECT_EQ(log, (std::vector<std::string>{"c:setRect(1)", "c:setBorder(255)"}));
    EXPECT_FLOAT_EQ(control->width, 1);

    call(*control, "setRect", {1, 2, 3, 4});
    EXPECT_EQ(call(*control, "width"), "3.00");
    call(*control, "setPosition", {5, 6});
    call(*control, "setSize", {7, 8});
    EXPECT_EQ(call(*control, "left") + " " + call(*control, "top") + " " + call(*control, "width") + " " +
                  call(*control, "height"),
              "5.00 6.00 7.00 8.00");
}

TEST_F(Control, PropertiesReadAndWrite) {
    mvControl* parent = makeAt(nullptr, 0.5f, 0, 1, 1);
    mvControl* control = makeAt(parent, 0, 0, 0.2f, 0.1f);

    // The rectangle reads as write-through values: a write through them skips the layout,
    // a property write lays out.
    ValueRef left(control->callMethod("left", nullptr, mvNoArgs));
    // The write reaches the field but starts no layout, so absLeft stays at 0.5 + 0. The property
    // write below gives 0.5 + 0.1 = 0.6.
    left->setFloat(0.25f);
    EXPECT_FLOAT_EQ(control->left, 0.25f);
    EXPECT_FLOAT_EQ(control->absLeft, 0.5f);
    set(*control, "left", floats(0.1f));
    EXPECT_FLOAT_EQ(control->absLeft, 0.6f);
    set(*control, "height", floats(0.07f));
    // Writing one side of the rectangle through its property leaves the others unchanged.
    EXPECT_FLOAT_EQ(control->width, 0.2f);
    // Lines 1.25 glyph heights apart below the top margin: (0.07 - 0.005 - 0.015) / 0.01875 whole
    // steps after the first line. Aligned to the bottom, only the first line shows.
    EXPECT_EQ(call(*control, "visibleLines"), "3");
    set(*control, "textAlign", makeVInt(ALIGN_BOTTOM + ALIGN_LEFT));
    EXPECT_EQ(call(*control, "visibleLines"), "1");
    set(*control, "textAlign", makeVInt(ALIGN_TOP + ALIGN_LEFT));

    set(*control, "text", makeVInt(12));
    // A value that is not a string is stored as its text.
    EXPECT_EQ(call(*control, "text"), "12");
    set(*control, "canActivate", makeVBool(false));
    set(*control, "clickThrough", makeVInt(1));
    set(*control, "visibility", floats(0.5f));
    EXPECT_EQ(call(*control, "canActivate") + call(*control, "clickThrough") + call(*control, "visibility"),
              "falsetrue0.500");
    EXPECT_EQ(call(*control, "active"), "false");

    // A font of height 0 gives no division trap.
    call(*control, "setFont", {0, 0, 0, 0});
    // A line height of 0 would divide by zero, so the count ends at the largest int32_t instead.
    EXPECT_EQ(call(*control, "visibleLines"), std::to_string(INT32_MAX));
}

TEST_F(Control, DragTargetTakesOnlyControlsAndForgetsDeletedOnes) {
    mvControl* window = makeAt(nullptr, 0.1f, 0.1f, 0.5f, 0.5f);
    mvControl* title = makeAt(window, 0, 0, 0.5f, 0.05f);
    set(*title, "dragTarget", makeVObject(window));
    EXPECT_EQ(title->dragTarget(), window);
    ValueRef read(title->callMethod("dragTarget", nullptr, mvNoArgs));
    EXPECT_EQ(objectFromValue(read.get()), window);

    set(*title, "dragTarget", makeVObject(&root));
    // root is a module but not a control, so the write clears the target rather than keeping the
    // window set before.
    EXPECT_EQ(title->dragTarget(), nullptr);
    set(*title, "dragTarget", makeVInt(123456));
    EXPECT_EQ(title->dragTarget(), nullptr);

    mvControl* other = makeAt(nullptr, 0, 0, 1, 1);
    set(*title, "dragTarget", makeVObject(other));
    // The drag starts while the target still exists, so that its deletion comes in the middle of
    // the drag.
    title->mouseDown(0.1f, 0.01f, KEY_MOUSE_LEFT);
    other->destroyAndRelease();
    EXPECT_EQ(title->dragTarget(), nullptr);
    title->mouseMove(0.3f, 0.02f); // the drag of a gone target moves nothing
    // With the target gone, the property reads as empty text and not as a missing member.
    EXPECT_EQ(call(*title, "dragTarget"), "");
}

} // namespace
