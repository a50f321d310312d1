// Controls laid out as a script sees them, read back from the window's pixels: a control given
// another owner draws inside it at once (before the window's init, right after it or at a later
// frame, whether or not the desktop takes the window's input), and a log kept to `visibleLines`
// lines shows every line whole, its newest included. Run under SDL's offscreen driver (as with
// --headless) and under the display's (Xvfb), each in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/mvScreenshot.h"
#include "support/mvDataFiles.h"
#include "support/mvPicture.h"
#include "support/mvScriptedGLTest.h"

namespace {

constexpr int32_t WIDTH = 160;
constexpr int32_t HEIGHT = 120;
const Rgb BACKGROUND{0, 0, 64};
const Rgb GREEN_PIXEL{0, 255, 0};

// A window with a 2D viewport showing a desktop ($desk), kept as GLOBALS['w'] and GLOBALS['desk'].
const std::string WINDOW = "$w = new_window(OPENGL); $w.fullscreen = false; $w.width = " + std::to_string(WIDTH) +
                           "; $w.height = " + std::to_string(HEIGHT) +
                           "; $w.background = color(0, 0, 64); GLOBALS['w'] = $w; "
                           "$ui = new_viewport($w.video); $ui.is2D = true; $ui.setSize(0, 0, " +
                           std::to_string(WIDTH) + ", " + std::to_string(HEIGHT) +
                           "); $ui.show(); $desk = new_desktop($w); $desk.show(); $ui.module = $desk; "
                           "GLOBALS['desk'] = $desk; ";
const std::string INIT = "if (!GLOBALS['w'].init()) { print('init failed'); } ";

class LayoutDrawing : public mvScriptedGLTest {
protected:
    void startDriver(const mvVideoDriver& driver) {
        startCapturing(driver, {"textures/default.dds", "fonts/verdana"});
    }
    // Runs text, which must print nothing (no "errorMsg" either).
    void run(const std::string& text) { runQuietly(text); }
    void frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) EXPECT_TRUE(root->update(0.05f));
    }
    // The window's picture as it stands now.
    Picture shot() {
        run("GLOBALS['w'].update();");
        std::string error;
        EXPECT_TRUE(writeCapturedFrame("shot.png", error)) << error;
        return readPicture("shot.png");
    }
    void closeWindow() { run("delete(GLOBALS['w']);"); }
};

// ---- A control given another owner ----

// When the script writes the control's owner.
enum class Moved { BeforeInit, RightAfterInit, AtALaterFrame };

struct Move {
    const char* name;
    Moved when;
    bool desktopTakesInput;
};

const Move MOVES[] = {
    {"BeforeInit", Moved::BeforeInit, true},
    {"RightAfterInit", Moved::RightAfterInit, true},
    {"AtALaterFrame", Moved::AtALaterFrame, true},
    {"BeforeInitNoInputTarget", Moved::BeforeInit, false},
    {"RightAfterInitNoInputTarget", Moved::RightAfterInit, false},
    {"AtALaterFrameNoInputTarget", Moved::AtALaterFrame, false},
};

void PrintTo(const Move& m, std::ostream* out) { *out << m.name; }

class ControlMovedToAnotherOwner : public LayoutDrawing,
                                   public ::testing::WithParamInterface<std::tuple<mvVideoDriver, Move>> {
protected:
    void SetUp() override { startDriver(std::get<0>(GetParam())); }

    // Two bordered panels, the second right of and below the first; a green control at (0.05,
    // 0.05) in the first (or, made there from the start, in the second), kept as GLOBALS['k'].
    static std::string panels(bool inputTarget, const char* owner) {
        return std::string(inputTarget ? "$w.inputTarget = $desk; " : "") +
               "$p1 = new_control($desk); $p1.setRect(0.02, 0.02, 0.4, 0.3); $p1.setBorder(color(255, 255, 255), 0.01); "
               "$p1.show(); GLOBALS['p1'] = $p1; "
               "$p2 = new_control($desk); $p2.setRect(0.5, 0.3, 0.4, 0.3); $p2.setBorder(color(255, 255, 255), 0.01); "
               "$p2.show(); GLOBALS['p2'] = $p2; "
               "$k = new_control(" + owner + "); $k.setRect(0.05, 0.05, 0.2, 0.1); $k.background = color(0, 255, 0); "
               "$k.show(); GLOBALS['k'] = $k; ";
    }
};

TEST_P(ControlMovedToAnotherOwner, DrawsInsideItsNewOwnerAtOnce) {
    const Move& move = std::get<1>(GetParam());
    // Made in the second panel from the start.
    run(WINDOW + panels(move.desktopTakesInput, "$p2") + INIT);
    frames(2);
    const Picture reference = shot();
    closeWindow();
    ASSERT_EQ(size_t(WIDTH * HEIGHT), reference.pixels.size());
    // 0.2 x 0.1 of a 160-pixel-wide window: 32 x 16 green pixels.
    EXPECT_EQ(32 * 16, reference.count(GREEN_PIXEL)) << reference;

    const std::string moveIt = "GLOBALS['k'].owner = GLOBALS['p2']; ";
    switch (move.when) {
    case Moved::BeforeInit:
        run(WINDOW + panels(move.desktopTakesInput, "$p1") + moveIt + INIT);
        frames(2);
        break;
    case Moved::RightAfterInit:
        run(WINDOW + panels(move.desktopTakesInput, "$p1") + INIT + moveIt);
        frames(2);
        break;
    case Moved::AtALaterFrame:
        run(WINDOW + panels(move.desktopTakesInput, "$p1") + INIT);
        frames(2);
        run(moveIt);
        frames(2);
        break;
    }
    const Picture moved = shot();
    closeWindow();
    EXPECT_TRUE(reference.pixels == moved.pixels) << "made in the second panel " << reference << "; moved there " << moved;
}

const mvVideoDriver DRIVERS[] = {{"Headless", true}, {"Windowed", false}};

INSTANTIATE_TEST_SUITE_P(Moves, ControlMovedToAnotherOwner,
                         ::testing::Combine(::testing::ValuesIn(DRIVERS), ::testing::ValuesIn(MOVES)),
                         [](const ::testing::TestParamInfo<ControlMovedToAnotherOwner::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// ---- A log kept to its visible lines ----

struct Log {
    const char* name;
    float height;    // of the log, in viewport widths
    float glyphSize; // the font's glyph width and height
};

// Lines stand 1.25 glyph heights apart below the top margin (0.005). Each height ends three
// quarters of a glyph below the last line that fits, so the line after it would show its top half
// and lose the rest: glyph 0.03 (4.8 pixels) fits 2, 4 and 7 lines, glyph 0.05 (8 pixels) 2, 3
// and 4.
const Log LOGS[] = {
    {"Short_SmallFont", 0.095f, 0.03f},  {"Middle_SmallFont", 0.17f, 0.03f},   {"Tall_SmallFont", 0.2825f, 0.03f},
    {"Short_LargeFont", 0.155f, 0.05f},  {"Middle_LargeFont", 0.2175f, 0.05f}, {"Tall_LargeFont", 0.28f, 0.05f},
};

void PrintTo(const Log& l, std::ostream* out) { *out << l.name; }

class LogKeptToItsVisibleLines : public LayoutDrawing,
                                 public ::testing::WithParamInterface<std::tuple<mvVideoDriver, Log>> {
protected:
    void SetUp() override { startDriver(std::get<0>(GetParam())); }

    // The log's picture with 12 lines added, each trimmed to `visibleLines` + extra lines, at its
    // own height and then at a height that cuts nothing.
    std::pair<Picture, Picture> pictures(const Log& log, int32_t extra) {
        run(WINDOW + INIT + "$log = new_textControl($desk); $log.setRect(0.1, 0.05, 0.8, " + std::to_string(log.height) +
            "); $log.setFont('fonts/verdana', color(255, 255, 0), " + std::to_string(log.glyphSize) + ", " +
            std::to_string(log.glyphSize) + "); $log.show(); GLOBALS['log'] = $log; "
            "for ($i = 1; $i <= 12; $i++) { "
            "  $log.text = trimFirstLines($log.text + 'Wg' + $i + endl, $log.visibleLines + " + std::to_string(extra) +
            "); }");
        frames(2);
        const Picture kept = shot();
        run("GLOBALS['log'].height = 0.65;");
        frames(1);
        const Picture uncut = shot();
        closeWindow();
        return {kept, uncut};
    }
};

TEST_P(LogKeptToItsVisibleLines, ShowsEveryLineWholeItsNewestIncluded) {
    const Log& log = std::get<1>(GetParam());
    // Kept to visibleLines, nothing is cut: the log draws as it draws with room below.
    const auto [kept, uncut] = pictures(log, 0);
    ASSERT_EQ(size_t(WIDTH * HEIGHT), kept.pixels.size());
    EXPECT_GT(int32_t(kept.pixels.size()) - kept.count(BACKGROUND), 20) << kept;
    EXPECT_TRUE(kept.pixels == uncut.pixels) << "kept to its visible lines " << kept << "; with room below " << uncut;
    // One line more would be cut: visibleLines counts every line that fits.
    const auto [more, moreUncut] = pictures(log, 1);
    EXPECT_FALSE(more.pixels == moreUncut.pixels) << "a line more " << more;
}

INSTANTIATE_TEST_SUITE_P(Logs, LogKeptToItsVisibleLines,
                         ::testing::Combine(::testing::ValuesIn(DRIVERS), ::testing::ValuesIn(LOGS)),
                         [](const ::testing::TestParamInfo<LogKeptToItsVisibleLines::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
