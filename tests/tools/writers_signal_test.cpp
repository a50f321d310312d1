// Every program that writes whole files, sent each signal that ends a process in the middle of a
// write: no temporary file outlives it, and the file it writes is as it was or whole. The
// engine's own quit signals (SIGINT, SIGTERM) let the write finish and end the run as usual.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/mvEndingSignals.h"
#include "support/mvTempDirectory.h"

namespace {

namespace fs = std::filesystem;

// A script that saves its variable $a: the file says 1 before the save and 2 after it.
const std::string SAVING_SCRIPT = "$a = 1;\n$a += 1;\nscript().updateFileVars('a');\n";
// A script that opens a small window, for a screenshot.
const std::string WINDOW_SCRIPT = "$w = new_window(OPENGL);\n$w.fullscreen = false;\n$w.width = 64;\n"
                                  "$w.height = 48;\nif (!$w.init()) { print('init failed'); }\n";
const std::string MODEL = "object A\n  mesh 1\n    grid 30 30\n";
// Longer than the model, so a write in place that stopped half way would leave its tail.
const std::string EARLIER(200000, 'o');

// The engine or one of the data tools beside it (the test skips when MV_ENGINE is not set).
std::string program(const std::string& name) {
    const char* variable = std::getenv("MV_ENGINE");
    const fs::path engine = variable ? variable : "";
    return name == "mvengine" ? engine.string() : (engine.parent_path() / "tools" / name).string();
}

class WritersUnderSignals : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MV_ENGINE")) GTEST_SKIP() << "MV_ENGINE is not set";
    }

    mvTempDirectory directory;
};

// Runs argv to its end; its wait status.
int runToTheEnd(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execv(args[0], args.data());
        _exit(127);
    }
    int status = -1;
    return child > 0 && waitpid(child, &status, 0) == child ? status : -1;
}

// The first byte of a file; 0 when it is empty or missing.
char firstByte(const std::string& path) {
    char byte = 0;
    std::ifstream(path, std::ios::binary).get(byte);
    return byte;
}

// A program that writes a file, and how.
struct Writer {
    std::vector<std::string> argv;
    std::string output;  // the file written, which holds EARLIER (save.script: SAVING_SCRIPT) before
    bool inPlace;        // the output has a second name, so it is written in place
    bool quitHandlers;   // the engine: SIGINT and SIGTERM ask the run to end
};

// The engine's quit signals and one signal of each other kind that ends a process: one that
// terminates it, one that dumps its core, the first and the last real-time signal.
std::vector<int> signalsOfEachKind() { return {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGRTMIN, SIGRTMAX}; }

// Sends the writer each of signals (by default every signal that ends a process) while its
// write is under way (its temporary file there, or the first bytes in place): it ends by that
// signal, leaves no temporary file, and the output is as it was, or whole where the write goes
// on to its end.
void expectEverySignalLeavesNothingBehind(const Writer& writer,
                                          const std::vector<int>& signals = signalsThatEndAProcess()) {
    const bool script = writer.output == "save.script";
    const std::string folder = fs::path(writer.output).parent_path().empty() ? "." : "font";
    // The work folder as the writer finds it.
    const auto prepare = [&] {
        fs::create_directories("work/font");
        fs::current_path("work");
        writeBytes("model.txt", MODEL);
        writeBytes("window.script", WINDOW_SCRIPT);
        writeBytes("shot.script", "load('window.script');\n");
        writeBytes(writer.output, script ? SAVING_SCRIPT : EARLIER);
    };
    const auto clear = [] {
        fs::current_path("..");
        fs::remove_all("work");
    };
    // What the writer writes when nothing stops it.
    prepare();
    ASSERT_EQ(0, runToTheEnd(writer.argv));
    const std::string whole = readBytes(writer.output);
    clear();
    ASSERT_LT(30u, signalsThatEndAProcess().size());  // the real-time signals among them
    for (const int signal : signals) {
        SCOPED_TRACE(signalName(signal));
        prepare();
        if (writer.inPlace) fs::create_hard_link(writer.output, "other name");
        const int status = runSignalledWhen(writer.argv, signal, [&] {
            // In place: once the first bytes of the new content are in.
            return writer.inPlace ? firstByte(writer.output) != 'o' : holdsTemporaryFile(folder);
        });
        const bool finishes = writer.quitHandlers && (signal == SIGINT || signal == SIGTERM);
        if (finishes) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        }
        const std::string left = readBytes(writer.output);
        if (writer.inPlace || finishes) {
            EXPECT_TRUE(left == whole) << left.size() << " bytes, " << whole.size() << " written whole";
        } else {
            EXPECT_TRUE(left == (script ? SAVING_SCRIPT : EARLIER)) << left.size() << " bytes";
        }
        EXPECT_FALSE(holdsTemporaryFile(".") || holdsTemporaryFile("font"));
        clear();
    }
}

TEST_F(WritersUnderSignals, TheEnginesUpdateFileVars) {
    expectEverySignalLeavesNothingBehind(
        {{program("mvengine"), "--headless", "--frames", "1", "-i", "save.script"}, "save.script", false, true});
}

// The screenshot takes the engine's one whole-file write with a window open: a signal of each
// kind here, every one in the long test (each run opens a GL window, which takes a second or
// more in the sanitizer build).
Writer screenshotWriter() {
    return {{program("mvengine"), "--headless", "--step", "0.05", "--frames", "2", "--screenshot",
             "shot.png", "-i", "shot.script"},
            "shot.png",
            false,
            true};
}

TEST_F(WritersUnderSignals, TheEnginesScreenshot) {
    expectEverySignalLeavesNothingBehind(screenshotWriter(), signalsOfEachKind());
}

class LongWritersUnderSignals : public WritersUnderSignals {};

TEST_F(LongWritersUnderSignals, TheEnginesScreenshotUnderEverySignal) {
    expectEverySignalLeavesNothingBehind(screenshotWriter());
}

TEST_F(WritersUnderSignals, TheModelTool) {
    expectEverySignalLeavesNothingBehind({{program("mvmakemodel"), "model.txt", "out.model"}, "out.model", false, false});
}

TEST_F(WritersUnderSignals, TheModelToolWritingInPlace) {
    expectEverySignalLeavesNothingBehind({{program("mvmakemodel"), "model.txt", "out.model"}, "out.model", true, false});
}

TEST_F(WritersUnderSignals, TheTextureTool) {
    expectEverySignalLeavesNothingBehind({{program("mvmaketexture"), "out.dds", "clouds"}, "out.dds", false, false});
}

TEST_F(WritersUnderSignals, TheSoundTool) {
    expectEverySignalLeavesNothingBehind(
        {{program("mvmakesound"), "out.wav", "wav", "seconds=1"}, "out.wav", false, false});
}

TEST_F(WritersUnderSignals, TheFontTool) {
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(font)) GTEST_SKIP() << font << " is not installed";
    expectEverySignalLeavesNothingBehind({{program("mvmakefont"), font, "font"}, "font/normal.dds", false, false});
}

}  // namespace
