// Several windows open at once, each with a 2D viewport and a label on its desktop. Windows are
// opened and deleted in every order; then each window left gets a second label and its picture,
// read back from the frame it swaps, must be the picture it draws when it is the only window:
// its glyphs drawn (not blocks), its frame not black. Run under SDL's offscreen driver (as with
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

const Rgb PANEL{20, 20, 90};

// The window of a letter: its background, then a label on a panel, drawn by a desktop in a 2D
// viewport. Label 1 is made with the window, label 2 later. A window opened at once inits before
// its viewport is made; any other waits for its init (initScript).
std::string initScript(char letter) {
    return std::string("if (!GLOBALS['w") + letter + "'].init()) { print('init failed'); } ";
}

std::string windowScript(char letter, bool open) {
    const std::string w = std::string("GLOBALS['w") + letter + "']";
    const int shade = 40 * (letter - 'A' + 1);
    return w + " = new_window(OPENGL); " + w + ".fullscreen = false; " + w + ".width = " + std::to_string(WIDTH) +
           "; " + w + ".height = " + std::to_string(HEIGHT) + "; " + w + ".background = color(" +
           std::to_string(shade) + ", 0, " + std::to_string(200 - shade) + "); " + (open ? initScript(letter) : "") +
           "$ui = new_viewport(" + w + ".video); $ui.is2D = true; $ui.setSize(0, 0, " + std::to_string(WIDTH) + ", " +
           std::to_string(HEIGHT) + "); $ui.show(); "
           "$d = new_desktop(" + w + "); $d.show(); $ui.module = $d; GLOBALS['d" + letter + "'] = $d;";
}

std::string labelScript(char letter, int number) {
    return std::string("$l = new_control(GLOBALS['d") + letter + "']); $l.setRect(0.05, " +
           (number == 1 ? "0.05" : "0.35") + ", 0.9, 0.25); $l.background = color(20, 20, 90); "
           "$l.setFont('fonts/verdana', color(255, 255, 0), 0.15, 0.15); $l.text = '" + letter +
           std::to_string(number) + "gW'; $l.show();";
}

// A case: what happens in order, one frame after each step. "+A" opens window A with label 1,
// "<A" makes it with label 1 without its init, ">A" inits it then, "-A" deletes it. Every window
// left then gets label 2 and is compared with its picture alone.
struct WindowsCase {
    const char* name;
    std::vector<std::string> steps;
};

void PrintTo(const WindowsCase& c, std::ostream* out) { *out << c.name; }

class SeveralWindows : public mvScriptedGLTest, public ::testing::WithParamInterface<std::tuple<mvVideoDriver, WindowsCase>> {
protected:
    void SetUp() override {
        startCapturing(std::get<0>(GetParam()), {"textures/default.dds", "fonts/verdana"});
    }

    void run(const std::string& text) { runQuietly(text); }
    void frame() { ASSERT_TRUE(root->update(0.05f)); }
    void step(const std::string& what) {
        const char letter = what[1];
        if (what[0] == '+' || what[0] == '<') {
            run(windowScript(letter, what[0] == '+') + labelScript(letter, 1));
        } else if (what[0] == '>') {
            run(initScript(letter));
        } else {
            run(std::string("delete(GLOBALS['w") + letter + "']);");
        }
        frame();
    }
    // The window's next frame, drawn by its script member "update" and read back as it swaps.
    Picture picture(char letter) {
        run(std::string("GLOBALS['w") + letter + "'].update();");
        std::string error;
        const std::string path = std::string("shot") + letter + ".png";
        EXPECT_TRUE(writeCapturedFrame(path, error)) << error;
        return readPicture(path);
    }
    // The window's picture when it is the only one, with both labels; the window is gone after.
    Picture alone(char letter) {
        step(std::string("+") + letter);
        run(labelScript(letter, 2));
        frame();
        Picture shot = picture(letter);
        step(std::string("-") + letter);
        return shot;
    }
};

TEST_P(SeveralWindows, EachWindowLeftDrawsAsAlone) {
    const WindowsCase& c = std::get<1>(GetParam());
    std::string left;  // letters of the windows open at the end
    for (const std::string& s : c.steps) {
        if (s[0] == '+' || s[0] == '<') left += s[1];
        else if (s[0] == '-') left.erase(left.find(s[1]), 1);
    }
    std::vector<Picture> references;
    for (char letter : left) {
        references.push_back(alone(letter));
        const Picture& reference = references.back();
        ASSERT_EQ(size_t(WIDTH * HEIGHT), reference.pixels.size());
        // Glyphs on their panel: text pixels, with panel pixels between and around them.
        EXPECT_GT(reference.textPixels(), 20) << reference;
        EXPECT_GT(reference.count(PANEL), reference.textPixels()) << reference;
    }
    for (const std::string& s : c.steps) step(s);
    for (char letter : left) run(labelScript(letter, 2));
    frame();
    for (size_t i = 0; i < left.size(); ++i) {
        SCOPED_TRACE(std::string("window ") + left[i]);
        const Picture shot = picture(left[i]);
        const Picture& reference = references[i];
        EXPECT_EQ(reference.textPixels(), shot.textPixels()) << "text pixels";
        EXPECT_EQ(reference.count(PANEL), shot.count(PANEL)) << "panel pixels";
        EXPECT_TRUE(reference.pixels == shot.pixels) << "alone " << reference << "; now " << shot;
    }
}

const mvVideoDriver DRIVERS[] = {{"Headless", true}, {"Windowed", false}};

const WindowsCase CASES[] = {
    {"TwoDeleteFirst", {"+A", "+B", "-A"}},
    {"TwoDeleteSecond", {"+A", "+B", "-B"}},
    {"TwoDeleteFirstBeforeSecondOpens", {"+A", "-A", "+B"}},
    {"ThreeDeleteFirst", {"+A", "+B", "+C", "-A"}},
    {"ThreeDeleteSecond", {"+A", "+B", "+C", "-B"}},
    {"ThreeDeleteThird", {"+A", "+B", "+C", "-C"}},
    {"ThreeDeleteFirstThenSecond", {"+A", "+B", "+C", "-A", "-B"}},
    {"ThreeDeleteFirstThenThird", {"+A", "+B", "+C", "-A", "-C"}},
    {"ThreeDeleteSecondThenFirst", {"+A", "+B", "+C", "-B", "-A"}},
    {"ThreeDeleteSecondThenThird", {"+A", "+B", "+C", "-B", "-C"}},
    {"ThreeDeleteThirdThenFirst", {"+A", "+B", "+C", "-C", "-A"}},
    {"ThreeDeleteThirdThenSecond", {"+A", "+B", "+C", "-C", "-B"}},
    // Windows made with their labels before their init.
    {"TwoMadeBeforeInit", {"<A", "<B", ">A", ">B"}},
    {"TwoMadeBeforeInitOpenedLastFirst", {"<A", "<B", ">B", ">A"}},
    {"MadeBeforeInitBesideAnOpenOne", {"+A", "<B", ">B"}},
    {"MadeBeforeInitDeletedBeforeItsInit", {"<A", "<B", "-A", ">B"}},
    {"MadeBeforeInitDeletedThenAnotherOpens", {"<A", "-A", "+B"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SeveralWindows, ::testing::Combine(::testing::ValuesIn(DRIVERS), ::testing::ValuesIn(CASES)),
                         [](const ::testing::TestParamInfo<SeveralWindows::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
