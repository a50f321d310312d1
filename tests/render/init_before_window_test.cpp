// The modules under a window whose init a script may call before the window's own: the video
// device, its texture cache (both make GL names in the window's context) and a label (which places
// its text with the window's font). Each is initialised before the window's init and from a
// handler of each message the window's init raises; the window then opens, and its scene (a
// model, the sky, images and a label with the shipped font) draws as it does without the early
// init. An init that comes before the window has its context is refused with a message that names
// the order; one that comes later does its work. Run under SDL's offscreen driver (as with
// --headless) and under the display's (Xvfb), each in a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "platform/mvScreenshot.h"
#include "support/mvDataFiles.h"
#include "support/mvPicture.h"
#include "support/mvScriptedGLTest.h"

namespace {

constexpr int32_t WIDTH = 96;
constexpr int32_t HEIGHT = 64;

// A window asking for Cg (so that its init reports it missing), a 3D viewport with a box and
// the sky, and a 2D desktop over it with a label, an image and an image that is missing (reported
// while the window builds what waited for it).
const char* const SCENE =
    "$w = new_window(OPENGL); $w.fullscreen = false; $w.width = 96; $w.height = 64; "
    "$w.background = color(0, 0, 64); $w.video.shaders = 2; GLOBALS['w'] = $w; "
    "$world = new_physics($w); $world.show(); $view = new_viewport($w.video); "
    "$view.setSize(0, 0, 96, 64); $view.module = $world; $view.show(); "
    "$sky = new_sky($world); $sky.generateMesh(8); $sky.show(); "
    "$box = new_physicObject($world); $box.genMeshBox(2, 2, 2); $box.setPosition(0, 0, -4); "
    "$box.show(); "
    "$ui = new_viewport($w.video); $ui.is2D = true; $ui.setSize(0, 0, 96, 64); $ui.show(); "
    "$desk = new_desktop($w); $desk.show(); $ui.module = $desk; "
    "$label = new_control($desk); $label.setRect(0.05, 0.05, 0.9, 0.3); "
    "$label.setFont('fonts/verdana', color(255, 255, 0), 0.15, 0.15); $label.textAlign = "
    "ALIGN_CENTER; "
    "$label.text = 'gW'; $label.show(); "
    "$image = new_control($desk); $image.setRect(0.05, 0.7, 0.4, 0.25); $image.image = "
    "'textures/colormap.dds'; $image.show(); "
    "$gone = new_control($desk); $gone.setRect(0.55, 0.7, 0.4, 0.25); $gone.image = "
    "'textures/missing.dds'; $gone.show(); "
    "foreach ($w.video.children) { if ($_.class == 'mvTextures_OGL') { GLOBALS['textures'] = $_; } "
    "} "
    "GLOBALS['label'] = $label; GLOBALS['early'] = ''; "
    "function tryInit($module) { if ($module.init()) { return 'true'; } return 'false'; } ";

// What the window's init reports, in order, and whether the device is open by then.
struct Message {
    const char* text;
    bool open;
};
const Message MESSAGES[] = {
    {"initializing OpenGL-window...", false},
    {"[done]", false},
    {"CG not supported", false},
    {"File \"textures/missing.dds\" not found!", true},
};

// A module whose init comes early: how the scene names it, and what its refusal says (none: its
// init places the label's text, which needs no context).
struct Kind {
    const char* name;
    const char* module;
    const char* refusal;
};
const Kind KINDS[] = {
    {"Device", "GLOBALS['w'].video",
     "The video device cannot be initialised before its window: the window's init initialises it!"},
    {"TextureCache", "GLOBALS['textures']",
     "The texture cache cannot be initialised before its window: the window's init initialises "
     "it!"},
    {"Label", "GLOBALS['label']", nullptr},
};

void PrintTo(const Kind& k, std::ostream* out) {
    *out << k.name;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

class InitBeforeWindow : public mvScriptedGLTest,
                         public ::testing::WithParamInterface<std::tuple<mvVideoDriver, Kind>> {
protected:
    void SetUp() override {
        startCapturing(std::get<0>(GetParam()),
                       {"textures/default.dds", "textures/colormap.dds", "fonts/verdana", "effects/sky"});
    }
    // Runs the scene with early (script lines before the window's init), then the window's init
    // and after; the lines they printed (the "errorMsg" texts among them) and the picture two
    // frames on.
    std::pair<std::vector<std::string>, Picture> run(const std::string& early,
                                                     const std::string& after = "") {
        runner->run(std::string(SCENE) + early +
                    "if ($w.init()) { print('window true'); } else { print('window false'); } " +
                    after);
        EXPECT_TRUE(runner->errors().empty())
            << (runner->errors().empty() ? "" : runner->errors()[0]);
        const std::vector<std::string> printed = runner->printed();
        runner->clear();
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(root->update(0.05f));
        runner->run("GLOBALS['w'].update();");
        std::string error;
        EXPECT_TRUE(writeCapturedFrame("shot.png", error)) << error;
        runner->run("delete(GLOBALS['w']);");
        runner->clear();
        return {printed, readPicture("shot.png")};
    }
};

TEST_P(InitBeforeWindow, RefusedUntilTheContextThenTheSceneDraws) {
    const Kind& kind = std::get<1>(GetParam());
    // The window's init without an early one: what it reports, and the picture.
    const auto [reference, picture] =
        run("event MAIN : infoMsg ($t) { print('message ' + $t); } event MAIN : errorMsg ($t) { "
            "print('message ' + $t); } ");
    ASSERT_EQ(size_t(WIDTH * HEIGHT), picture.pixels.size());
    EXPECT_GT(picture.textPixels(), 20) << picture;
    std::vector<std::string> raised, printedBefore;
    for (const std::string& line : reference) {
        if (line.starts_with("message "))
            raised.push_back(line.substr(8));
        else
            printedBefore.push_back(line);
    }
    std::vector<std::string> expected;
    for (const Message& m : MESSAGES)
        expected.push_back(m.text);
    ASSERT_EQ(expected, raised) << "every message the window's init raises has a row";
    EXPECT_EQ("window true", printedBefore.back());

    struct Moment {
        std::string name;
        std::string early;
        bool open;
    };
    const std::string init = std::string("GLOBALS['early'] = tryInit(") + kind.module + "); ";
    std::vector<Moment> moments{{"before the window's init", init, false}};
    for (const Message& m : MESSAGES) {
        const std::string body = std::string("{ if ($t == '") + m.text +
                                 "' && !GLOBALS['early']) { GLOBALS['early'] = tryInit(" +
                                 kind.module + "); } } ";
        moments.push_back(
            {std::string("from \"") + m.text + "\"",
             "event MAIN : infoMsg ($t) " + body + "event MAIN : errorMsg ($t) " + body, m.open});
    }
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        auto [printed, shot] = run(moment.early, "print('early ' + GLOBALS['early']);");
        const bool refused = kind.refusal && !moment.open;
        std::vector<std::string> want = printedBefore;
        want.push_back(std::string("early ") + (refused ? "false" : "true"));
        if (refused) want.push_back(kind.refusal);
        EXPECT_EQ(sorted(want), sorted(printed));
        EXPECT_TRUE(picture.pixels == shot.pixels)
            << "without an early init " << picture << "; with " << shot;
    }
}

const mvVideoDriver DRIVERS[] = {{"Headless", true}, {"Windowed", false}};

INSTANTIATE_TEST_SUITE_P(Kinds, InitBeforeWindow,
                         ::testing::Combine(::testing::ValuesIn(DRIVERS),
                                            ::testing::ValuesIn(KINDS)),
                         [](const ::testing::TestParamInfo<InitBeforeWindow::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
