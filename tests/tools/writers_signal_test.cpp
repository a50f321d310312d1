// Every program that writes whole files, sent a signal that ends a process in the middle of a
// write: no temporary file outlives it, and the file it writes is as it was or whole. The
// engine's own quit signals (SIGINT, SIGTERM) let the write finish and end the run as usual. A
// write into the file itself (a file with a second hard link) finishes before any signal acts,
// whatever threads the engine runs beside it (the audio library's, the GL driver's): the signal
// goes to the whole process, as kill sends it, so the system gives it to any thread that takes
// it. Each row is one run of the program at full speed; the system holds the write's last steps
// for the test, so the machine's load does not move the moment of the signal. The sanitizer
// build runs a few rows of each table; the Long tests run every signal.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "support/mvEndingSignals.h"
#include "support/mvSignalledRun.h"
#include "support/mvTempDirectory.h"

namespace {

namespace fs = std::filesystem;

// A script that saves its variable $a: the file says 9 before the save and 10 after it, a
// longer file, so that a write in place takes its room first.
const std::string SAVE = "$a = 9;\n$a += 1;\nscript().updateFileVars('a');\n";
// A small window, for a screenshot.
const std::string WINDOW = "$w = new_window(OPENGL);\n$w.fullscreen = false;\n$w.width = 64;\n"
                           "$w.height = 48;\nif (!$w.init()) { print('init failed'); }\n";
const std::string MODEL = "object A\n  mesh 1\n    grid 30 30\n";
// Longer than the model and the picture, so a write in place that stopped half way would leave
// its tail.
const std::string EARLIER(200000, 'o');

// The engine or one of the data tools beside it (the test skips when MV_ENGINE is not set).
std::string program(const std::string& name) {
    const char* variable = std::getenv("MV_ENGINE");
    const fs::path engine = variable ? variable : "";
    return name == "mvengine" ? engine.string() : (engine.parent_path() / "tools" / name).string();
}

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

// How a writer meets its output.
enum class Way {
    Beside,       // a file of one name: the bytes go to a temporary file renamed over it
    InPlace,      // the file has a second hard link: the bytes go into it
    DanglingLink  // a symbolic link to a missing file: the write makes the target
};

// A program that writes a file, and how.
struct Writer {
    std::vector<std::string> argv;
    std::string output;  // the file written, which holds EARLIER (a script: its text) before
    Way way;
    bool quitHandlers;  // the engine: SIGINT and SIGTERM ask the run to end
    std::string script = {};  // the engine's start script, written as output or as shot.script
};

// Threads the engine may run: each feature of a game that starts some, as the lines of a
// script that turn it on.
struct Feature {
    std::string name;
    std::string lines;
};

const Feature NO_THREADS{"nothing more", ""};
const Feature SOUNDS{"sounds", "enable_sounds();\n"};
const Feature MUSIC{"music", "enable_sounds();\n$owner = new_module();\n$owner.audible = 1;\n"
                             "$m = new_music($owner);\n$m.load('piece.ogg');\n$m.play(1);\n"};
const Feature A_WINDOW{"a window", WINDOW};
const Feature A_SERVER{"a server", "$server = new_server();\n$server.port = 47410;\n$server.start();\n"};
const Feature A_CLIENT{"a client", "$client = new_client();\n$client.address = '127.0.0.1:47409';\n"
                                   "$client.name = 'Ann';\n$client.join();\n"};

// The engine's start script, as its run begins: the feature's lines, then the start. The GL
// driver starts threads of its own (LP_NUM_THREADS=0 of the test environment would keep it from
// that), so every engine run asks for two.
std::vector<std::string> engine(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/usr/bin/env", "LP_NUM_THREADS=2", program("mvengine"), "--headless"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

// updateFileVars on its own script, which runs the feature first.
Writer savingScript(Way way, const Feature& feature = NO_THREADS) {
    return {engine({"--frames", "1", "-i", "save.script"}), "save.script", way, true, feature.lines + SAVE};
}

// The screenshot: the engine's one whole-file write with a window open.
Writer screenshot(Way way, const Feature& feature = A_WINDOW) {
    const std::string lines = feature.name == A_WINDOW.name ? WINDOW : feature.lines + WINDOW;
    return {engine({"--step", "0.05", "--frames", "2", "--screenshot", "shot.png", "-i", "shot.script"}),
            "shot.png", way, true, lines};
}

Writer modelTool(Way way) {
    return {{program("mvmakemodel"), "model.txt", "out.model"}, "out.model", way, false};
}

Writer textureTool() {
    return {{program("mvmaketexture"), "out.dds", "clouds"}, "out.dds", Way::Beside, false};
}

Writer soundTool() {
    return {{program("mvmakesound"), "out.wav", "wav", "seconds=1"}, "out.wav", Way::Beside, false};
}

Writer fontTool() {
    return {{program("mvmakefont"), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "font"},
            "font/normal.dds",
            Way::Beside,
            false};
}

// The engine's quit signals and one signal of each other kind that ends a process: one that
// terminates it, one that dumps its core, the first and the last real-time signal.
std::vector<int> signalsOfEachKind() { return {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGRTMIN, SIGRTMAX}; }

class WritersUnderSignals : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MV_ENGINE")) GTEST_SKIP() << "MV_ENGINE is not set";
        if (!canHoldSystemCalls()) {
            GTEST_SKIP() << "this system holds no system calls for a test (seccomp user notification, Linux 6.0)";
        }
    }

    // Sends the writer each of signals while its write is under way: as its temporary file is
    // synced (beside the output), or as the write in place takes its room or cuts the file. It
    // ends by that signal, leaves no temporary file, and the output is as it was (a dangling
    // link dangles again), or whole where the write goes on to its end.
    void expectEverySignalLeavesNothingBehind(const Writer& writer,
                                              const std::vector<int>& signals = signalsThatEndAProcess()) {
        ASSERT_LT(30u, signalsThatEndAProcess().size());  // the real-time signals among them
        const bool script = writer.output == "save.script";
        const std::string before = script ? writer.script : EARLIER;
        // The work folder as the writer finds it.
        const auto prepare = [&] {
            fs::create_directories("work/font");
            fs::current_path("work");
            writeBytes("model.txt", MODEL);
            if (!script) writeBytes("shot.script", writer.script);
            if (writer.script.find("piece.ogg") != std::string::npos) {
                ASSERT_EQ(0, runToTheEnd({program("mvmakesound"), "piece.ogg", "ogg", "seconds=1"}));
            }
            if (writer.way == Way::DanglingLink) {
                fs::create_symlink("target", writer.output);
            } else {
                writeBytes(writer.output, before);
            }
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
        for (const int signal : signals) {
            SCOPED_TRACE(signalName(signal));
            prepare();
            if (writer.way == Way::InPlace) fs::create_hard_link(writer.output, "other name");
            const fs::path output = fs::weakly_canonical(fs::absolute(writer.output));
            const mvSignalledRun run = runSignalledAt(writer.argv, signal, [&](const mvWriteCall& call) {
                if (writer.way != Way::InPlace) {
                    return call.kind == mvWriteCall::Fsync && call.file.ends_with(".tmp") &&
                           fs::path(call.file).parent_path() == output.parent_path();
                }
                return call.kind != mvWriteCall::Fsync && call.file == output.string();
            });
            std::string takers;
            for (const std::string& name : run.takers) takers += " " + name;
            SCOPED_TRACE("threads that could take the signal:" + (takers.empty() ? " none" : takers));
            ASSERT_TRUE(run.sent) << "the write never came";
            const bool finishes = writer.quitHandlers && (signal == SIGINT || signal == SIGTERM);
            if (finishes) {
                EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
            } else {
                EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == signal) << run.status;
            }
            const std::string left = readBytes(writer.output);
            if (writer.way == Way::InPlace || finishes) {
                EXPECT_TRUE(left == whole) << left.size() << " bytes, " << whole.size() << " written whole";
            } else if (writer.way == Way::DanglingLink) {
                EXPECT_TRUE(fs::is_symlink(writer.output));
                EXPECT_FALSE(fs::exists("target")) << "the target the write made is left, " << left.size()
                                                   << " bytes";
            } else {
                EXPECT_TRUE(left == before) << left.size() << " bytes";
            }
            EXPECT_FALSE(holdsTemporaryFile(".") || holdsTemporaryFile("font"));
            clear();
        }
    }

    mvTempDirectory directory;
};

TEST_F(WritersUnderSignals, TheEnginesUpdateFileVars) {
    expectEverySignalLeavesNothingBehind(savingScript(Way::Beside), signalsOfEachKind());
}

TEST_F(WritersUnderSignals, TheEnginesScreenshot) {
    expectEverySignalLeavesNothingBehind(screenshot(Way::Beside), signalsOfEachKind());
}

TEST_F(WritersUnderSignals, TheModelTool) {
    expectEverySignalLeavesNothingBehind(modelTool(Way::Beside), signalsOfEachKind());
}

TEST_F(WritersUnderSignals, TheModelToolWritingInPlace) {
    expectEverySignalLeavesNothingBehind(modelTool(Way::InPlace), signalsOfEachKind());
}

// A write to a dangling link that a signal ends leaves the link dangling: the target it made
// goes with the temporary file.
TEST_F(WritersUnderSignals, TheModelToolThroughADanglingLink) {
    expectEverySignalLeavesNothingBehind(modelTool(Way::DanglingLink), signalsOfEachKind());
}

TEST_F(WritersUnderSignals, TheTextureTool) {
    expectEverySignalLeavesNothingBehind(textureTool(), signalsOfEachKind());
}

TEST_F(WritersUnderSignals, TheSoundTool) {
    expectEverySignalLeavesNothingBehind(soundTool(), signalsOfEachKind());
}

TEST_F(WritersUnderSignals, TheFontTool) {
    if (!fs::exists(fontTool().argv[1])) GTEST_SKIP() << fontTool().argv[1] << " is not installed";
    expectEverySignalLeavesNothingBehind(fontTool(), signalsOfEachKind());
}

// A game with sounds or music on saves in place: the audio library's threads block no signal,
// so the system gives them what the saving thread holds back. A window's GL driver threads
// block all but SIGSYS and SIGSEGV.
TEST_F(WritersUnderSignals, AWriteInPlaceFinishesWhicheverThreadTakesTheSignal) {
    expectEverySignalLeavesNothingBehind(savingScript(Way::InPlace, SOUNDS), {SIGHUP, SIGALRM});
    expectEverySignalLeavesNothingBehind(savingScript(Way::InPlace, MUSIC), {SIGUSR1});
    expectEverySignalLeavesNothingBehind(screenshot(Way::InPlace), {SIGSYS});
}

class LongWritersUnderSignals : public WritersUnderSignals {};

TEST_F(LongWritersUnderSignals, TheEnginesUpdateFileVars) {
    expectEverySignalLeavesNothingBehind(savingScript(Way::Beside));
}

TEST_F(LongWritersUnderSignals, TheEnginesScreenshot) {
    expectEverySignalLeavesNothingBehind(screenshot(Way::Beside));
}

TEST_F(LongWritersUnderSignals, TheModelTool) {
    expectEverySignalLeavesNothingBehind(modelTool(Way::Beside));
}

TEST_F(LongWritersUnderSignals, TheModelToolWritingInPlace) {
    expectEverySignalLeavesNothingBehind(modelTool(Way::InPlace));
}

TEST_F(LongWritersUnderSignals, TheModelToolThroughADanglingLink) {
    expectEverySignalLeavesNothingBehind(modelTool(Way::DanglingLink));
}

TEST_F(LongWritersUnderSignals, TheTextureTool) {
    expectEverySignalLeavesNothingBehind(textureTool());
}

TEST_F(LongWritersUnderSignals, TheSoundTool) {
    expectEverySignalLeavesNothingBehind(soundTool());
}

TEST_F(LongWritersUnderSignals, TheFontTool) {
    if (!fs::exists(fontTool().argv[1])) GTEST_SKIP() << fontTool().argv[1] << " is not installed";
    expectEverySignalLeavesNothingBehind(fontTool());
}

// Every feature that starts threads, with each in-place writer, under every signal: a row is
// the writer (the script's save or the screenshot) and the feature.
struct InPlaceRow {
    bool screenshot;
    Feature feature;
};

void PrintTo(const InPlaceRow& row, std::ostream* out) {
    *out << (row.screenshot ? "the screenshot" : "updateFileVars") << " with " << row.feature.name;
}

class InPlaceWritersUnderSignals : public WritersUnderSignals, public ::testing::WithParamInterface<InPlaceRow> {};

TEST_P(InPlaceWritersUnderSignals, FinishTheirWrite) {
    const InPlaceRow& row = GetParam();
    expectEverySignalLeavesNothingBehind(row.screenshot ? screenshot(Way::InPlace, row.feature)
                                                        : savingScript(Way::InPlace, row.feature));
}

// The test's name: the writer, then the feature in words run together ("a server": AServer).
std::string rowName(const ::testing::TestParamInfo<InPlaceRow>& info) {
    std::string name = info.param.screenshot ? "ScreenshotWith" : "UpdateFileVarsWith";
    bool upper = true;
    for (const char c : info.param.feature.name) {
        if (c == ' ') {
            upper = true;
        } else {
            name += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        }
    }
    return name;
}

// Long*: the sanitizer build leaves them out.
INSTANTIATE_TEST_SUITE_P(LongInPlace, InPlaceWritersUnderSignals,
                         ::testing::Values(InPlaceRow{false, SOUNDS}, InPlaceRow{false, MUSIC},
                                           InPlaceRow{false, A_WINDOW}, InPlaceRow{false, A_SERVER},
                                           InPlaceRow{false, A_CLIENT}, InPlaceRow{true, A_WINDOW},
                                           InPlaceRow{true, SOUNDS}, InPlaceRow{true, MUSIC},
                                           InPlaceRow{true, A_SERVER}, InPlaceRow{true, A_CLIENT}),
                         rowName);

}  // namespace
