// What a script makes under a window before the window's init draws once the window is open,
// as it draws when made after: for each kind (a model, the sky, a control's background, an
// image, a text), the picture of a window whose scene is made before its init must be the
// picture of the same scene made after it, and show the kind. A bloom effect cannot be made
// before: the message says so. Run under SDL's offscreen driver (as with --headless) and under
// the display's (Xvfb), each in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/mvScreenshot.h"
#include "support/mvDataFiles.h"
#include "support/mvPicture.h"
#include "support/mvScriptedGLTest.h"

namespace {

constexpr int32_t WIDTH = 96;
constexpr int32_t HEIGHT = 64;
const Rgb BACKGROUND{0, 0, 64};

// A 3D viewport on a physics world, with the kind's script in it ($world, from the origin
// down -z).
const char* const SCENE_3D =
    "$world = new_physics($w); $world.show(); $view = new_viewport($w.video); "
    "$view.setSize(0, 0, 96, 64); $view.module = $world; $view.show(); ";
// A 2D viewport showing a desktop ($desk).
const char* const SCENE_2D =
    "$ui = new_viewport($w.video); $ui.is2D = true; $ui.setSize(0, 0, 96, 64); $ui.show(); "
    "$desk = new_desktop($w); $desk.show(); $ui.module = $desk; ";

struct Kind {
    const char* name;
    const char* scene;
    const char* script;
};

const Kind KINDS[] = {
    {"Model", SCENE_3D, "$box = new_physicObject($world); $box.genMeshBox(2, 2, 2); $box.setPosition(0, 0, -4); $box.show();"},
    {"Sky", SCENE_3D, "$sky = new_sky($world); $sky.generateMesh(8); $sky.show();"},
    {"ControlBackground", SCENE_2D,
     "$c = new_control($desk); $c.setRect(0.1, 0.1, 0.8, 0.4); $c.background = color(200, 40, 40); $c.show();"},
    {"Image", SCENE_2D, "$c = new_control($desk); $c.setRect(0.1, 0.1, 0.8, 0.4); $c.image = 'textures/colormap.dds'; $c.show();"},
    {"Text", SCENE_2D,
     "$c = new_control($desk); $c.setRect(0.05, 0.05, 0.9, 0.5); $c.setFont('fonts/verdana', color(255, 255, 0), 0.15, 0.15); "
     "$c.text = 'gW'; $c.show();"},
};

void PrintTo(const Kind& k, std::ostream* out) { *out << k.name; }

class MadeBeforeInit : public mvScriptedGLTest {
protected:
    void startDriver(const mvVideoDriver& driver) {
        startCapturing(driver, {"textures/default.dds", "textures/colormap.dds", "fonts/verdana", "effects/sky"});
    }
    // Runs text; what it printed (the "errorMsg" texts among it) is handed back.
    std::string run(const std::string& text) { return runReporting(text); }
    // The picture of a window whose scene is made before or after its init, two frames on.
    Picture picture(const Kind& kind, bool beforeInit) {
        const std::string window = "$w = new_window(OPENGL); $w.fullscreen = false; $w.width = " + std::to_string(WIDTH) +
                                   "; $w.height = " + std::to_string(HEIGHT) + "; $w.background = color(0, 0, 64); GLOBALS['w'] = $w; ";
        const std::string init = "if (!$w.init()) { print('init failed'); } ";
        const std::string scene = std::string(kind.scene) + kind.script;
        EXPECT_EQ("", run(window + (beforeInit ? scene + init : init + scene)));
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(root->update(0.05f));
        run("GLOBALS['w'].update();");
        std::string error;
        EXPECT_TRUE(writeCapturedFrame("shot.png", error)) << error;
        run("delete(GLOBALS['w']);");
        return readPicture("shot.png");
    }
};

class MadeBeforeInitKinds : public MadeBeforeInit, public ::testing::WithParamInterface<std::tuple<mvVideoDriver, Kind>> {
protected:
    void SetUp() override { startDriver(std::get<0>(GetParam())); }
};

TEST_P(MadeBeforeInitKinds, DrawsAsWhenMadeAfter) {
    const Kind& kind = std::get<1>(GetParam());
    const Picture after = picture(kind, false);
    ASSERT_EQ(size_t(WIDTH * HEIGHT), after.pixels.size());
    // The kind shows: a good part of the window is not the background.
    EXPECT_GT(int32_t(after.pixels.size()) - after.count(BACKGROUND), 100) << after;
    const Picture before = picture(kind, true);
    EXPECT_TRUE(after.pixels == before.pixels) << "made after init " << after << "; made before " << before;
}

const mvVideoDriver DRIVERS[] = {{"Headless", true}, {"Windowed", false}};

INSTANTIATE_TEST_SUITE_P(Kinds, MadeBeforeInitKinds, ::testing::Combine(::testing::ValuesIn(DRIVERS), ::testing::ValuesIn(KINDS)),
                         [](const ::testing::TestParamInfo<MadeBeforeInitKinds::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class MadeBeforeInitDrivers : public MadeBeforeInit, public ::testing::WithParamInterface<mvVideoDriver> {
protected:
    void SetUp() override { startDriver(GetParam()); }
};

// A label whose first font is missing shows its text once the shipped font is set.
TEST_P(MadeBeforeInitDrivers, ALabelTakesItsNewFont) {
    const Kind text = KINDS[4];
    const Picture reference = picture(text, false);
    EXPECT_GT(reference.textPixels(), 20) << reference;
    run("$w = new_window(OPENGL); $w.fullscreen = false; $w.width = 96; $w.height = 64; $w.background = color(0, 0, 64); "
        "GLOBALS['w'] = $w; $w.init(); " + std::string(SCENE_2D) +
        "$c = new_control($desk); $c.setRect(0.05, 0.05, 0.9, 0.5); $c.setFont('fonts/missing', color(255, 255, 0), 0.15, 0.15); "
        "$c.text = 'gW'; $c.show(); $c.setFont('fonts/verdana', color(255, 255, 0), 0.15, 0.15);");
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(root->update(0.05f));
    run("GLOBALS['w'].update();");
    std::string error;
    EXPECT_TRUE(writeCapturedFrame("shot.png", error)) << error;
    const Picture shot = readPicture("shot.png");
    EXPECT_TRUE(reference.pixels == shot.pixels) << "reference " << reference << "; after the new font " << shot;
}

// A bloom effect needs the open window's viewport and GLSL: made before init, it is refused
// with a message that names the order.
TEST_P(MadeBeforeInitDrivers, BloomBeforeInitNamesTheOrder) {
    const std::string printed =
        run("$w = new_window(OPENGL); $w.fullscreen = false; $w.width = 96; $w.height = 64; $w.video.shaders = 1; "
            "$view = new_viewport($w.video); $view.setSize(0, 0, 96, 64); $view.show(); $b = $w.video.new_bloomEffect;");
    EXPECT_NE(std::string::npos,
              printed.find("Cannot initialize bloom (the window is not initialized: make the effect after the window's init)"))
        << printed;
}

INSTANTIATE_TEST_SUITE_P(Drivers, MadeBeforeInitDrivers, ::testing::ValuesIn(DRIVERS),
                         [](const ::testing::TestParamInfo<mvVideoDriver>& info) { return std::string(info.param.name); });

} // namespace
