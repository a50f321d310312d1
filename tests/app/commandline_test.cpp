// The executable's command line and start: --help and --version, refused switches, a missing
// start script, a script text that ends inside an open construct, the note about handlers that
// end with the start script, and signals that end a run while a message box is open, a script
// loop is making modules or a frame is long, a later signal that ends the process at once, and
// the destructors a signal lets run.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/mvFileTraps.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

fs::path makeWorkDir(const std::string& name) {
    const fs::path dir =
        fs::temp_directory_path() / ("mv_cli_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Runs the engine in dir with the arguments, each a word of its own, after the command prefix
// when one is given.
RunResult runEngine(const fs::path& dir, const std::string& args, const std::string& prefix = "") {
    const std::string command = "cd '" + dir.string() + "' && " + prefix + "'" + std::getenv("MV_ENGINE") + "' " +
                                args + " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(dir / "stdout.txt"),
            readText(dir / "stderr.txt")};
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Ends a run that hangs, which then gives no exit code of its own.
const std::string HANG_GUARD = "timeout -s KILL 60 ";

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MV_ENGINE")) GTEST_SKIP() << "MV_ENGINE is not set";
    }
};

const char* const HANDLER_NOTE =
    "start.script: event handlers in the start script end with it; put them in a "
    "script started with load('game.script') to keep them";

} // namespace

TEST_F(CommandLine, HelpAndVersionAnswerAndEnd) {
    const fs::path dir = makeWorkDir("help");
    const RunResult help = runEngine(dir, "--help");
    EXPECT_EQ(0, help.exitCode);
    for (const char* line :
         {"\n  -i FILE ", "\n  --headless ", "\n  --frames N ", "\n  --step S ",
          "\n  --screenshot FILE ", "\n  --input FILE ", "\n  --help ", "\n  --version "})
        EXPECT_TRUE(contains(help.out, line)) << line << " in\n" << help.out;
    EXPECT_EQ("", help.err);

    const RunResult version = runEngine(dir, "--version");
    EXPECT_EQ(0, version.exitCode);
    EXPECT_TRUE(contains(version.out, " v. ")) << version.out;
    EXPECT_EQ("", version.err);
    fs::remove_all(dir);
}

TEST_F(CommandLine, RefusesUnknownSwitches) {
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"--frame 10", "mvengine: unknown switch \"--frame\"\n"},
        {"--headless --frames=10", "mvengine: unknown switch \"--frames=10\"\n"},
        {"--headles --frames 2", "mvengine: unknown switch \"--headles\"\n"},
        {"-i start.script -x", "mvengine: unknown switch \"-x\"\n"},
    };
    const fs::path dir = makeWorkDir("unknown");
    writeText(dir / "start.script", "print('ran');\n");
    for (const Case& c : cases) {
        const RunResult run = runEngine(dir, c.args);
        EXPECT_EQ(64, run.exitCode) << c.args;
        EXPECT_EQ(c.message + std::string("Usage: mvengine "), run.err.substr(0, std::strlen(c.message) + 16)) << c.args;
        EXPECT_EQ("", run.out) << c.args;
    }
    fs::remove_all(dir);
}

TEST_F(CommandLine, AMissingStartScriptEndsTheRun) {
    const fs::path dir = makeWorkDir("missing");
    const RunResult named = runEngine(dir, "--headless -i nowhere.script");
    EXPECT_EQ(1, named.exitCode);
    EXPECT_TRUE(contains(named.err, "File \"nowhere.script\" not found!")) << named.err;
    const RunResult plain = runEngine(dir, "--headless");
    EXPECT_EQ(1, plain.exitCode);
    EXPECT_TRUE(contains(plain.err, "File \"init.script\" not found!")) << plain.err;
    fs::remove_all(dir);
}

// -i takes a file of the game folder by any path that leads there; a path outside says what -i
// takes.
TEST_F(CommandLine, StartScriptByAnyPathIntoTheGameFolder) {
    const fs::path dir = makeWorkDir("paths");
    fs::create_directory(dir / "sub");
    writeText(dir / "start.script", "print('ran');\n");
    writeText(dir / "sub/inner.script", "print('inner');\n");
    // The link sorts before the folder it leads to; the folder's own path still finds its files.
    fs::create_directory_symlink("sub", dir / "lnk");
    const std::string back = "../" + dir.filename().string();
    struct Case {
        std::string path;
        const char* out;
    };
    const Case cases[] = {
        {"./start.script", "ran\n"},
        {"sub/../start.script", "ran\n"},
        {"./sub//inner.script", "inner\n"},
        {"sub/inner.script", "inner\n"},
        {"lnk/inner.script", "inner\n"},
        {back + "/start.script", "ran\n"},
        {back + "/sub/../lnk/inner.script", "inner\n"},
        {(dir / "start.script").string(), "ran\n"},
        {(dir / "sub/../sub/inner.script").string(), "inner\n"},
    };
    for (const Case& c : cases) {
        const RunResult run = runEngine(dir, "--headless --frames 1 -i '" + c.path + "'");
        EXPECT_EQ(0, run.exitCode) << c.path << "\n" << run.err;
        EXPECT_EQ(c.out, run.out) << c.path;
    }
    const fs::path outside = fs::temp_directory_path() / ("mv_cli_" + std::to_string(getpid()) + "_outside.script");
    writeText(outside, "print('outside');\n");
    for (const std::string& path : {outside.string(), "../" + outside.filename().string()}) {
        const RunResult run = runEngine(dir, "--headless --frames 1 -i '" + path + "'");
        EXPECT_EQ(1, run.exitCode) << path;
        EXPECT_TRUE(contains(run.err, "-i takes a file of the game folder (the working directory) or of the "
                                      "engine's data, by its path there")) << path << "\n" << run.err;
    }
    fs::remove(outside);
    fs::remove_all(dir);
}

// --input takes a readable regular file of at most 64 MB; anything else ends the run at once.
TEST_F(CommandLine, RefusesAnInputThatIsNoReadableFile) {
    struct Case {
        const char* name;
        const char* reason;
    };
    const fs::path dir = makeWorkDir("input");
    writeText(dir / "start.script", "print('ran');\n");
    fs::create_directory(dir / "adir");
    ASSERT_TRUE(makeFifo(dir / "fifo"));
    writeText(dir / "huge.input", "");
    fs::resize_file(dir / "huge.input", (uintmax_t(64) << 20) + 1);  // sparse: nothing is written
    std::vector<Case> cases = {
        {"missing.input", "No such file or directory"},
        {"adir", "not a regular file"},
        {"fifo", "not a regular file"},
        {"huge.input", "larger than 64 MB"},
    };
    if (makeStandInDevice(dir / "zero", mvMemoryDevice::Zero)) cases.push_back({"zero", "not a regular file"});
    for (const Case& c : cases) {
        const RunResult run = runEngine(dir, std::string("--headless --frames 2 --input ") + c.name + " -i start.script");
        EXPECT_EQ(64, run.exitCode) << c.name;
        EXPECT_EQ(std::string("mvengine: cannot read the input file \"") + c.name + "\": " + c.reason + "\n", run.err);
        EXPECT_EQ("", run.out) << c.name;
    }
    fs::remove_all(dir);
}

// A text that ends inside an open construct or token: the part before it, the token or symbol the
// report expects.
struct OpenConstruct {
    const char* name;
    const char* text;
    const char* expected;
};

const OpenConstruct OPEN_CONSTRUCTS[] = {
    {"whileTrue", "while (1", ")"},
    {"whileFalse", "while (0", ")"},
    {"if", "if (1", ")"},
    {"for", "for ($i = 0; $i < 3", ";"},
    {"parenthesis", "$x = (1 + 2", ")"},
    {"operator", "$b = 1 +", "Operand"},
    {"arguments", "print(1,", ")"},
    {"parameters", "function f(", ")"},
    {"handlerParameters", "event MAIN : foo (", ")"},
    {"comment", "/* open\n", "*/"},
    {"loopString", "while (1) $q = \"abc", "Unterminated string"},
    {"loopComment", "while (1) $q = 1 /* open", "*/"},
    {"loopMember", "while (1) $q = $y.", "Name"},
    {"loopElse", "while (1) if (1) $q = 1; else", "Statement"},
    {"loopBare", "while (1)", "Statement"},
};

class OpenConstructs : public CommandLine {
protected:
    // Each text is reported with the line where it ends, as a start script (not run: exit code
    // 1) and as a loaded one (what it completed runs, the rest of the run goes on).
    void expectReported(std::span<const OpenConstruct> cases) {
        for (const OpenConstruct& c : cases) {
            SCOPED_TRACE(c.name);
            const fs::path dir = makeWorkDir(std::string("open_") + c.name);
            const std::string text = std::string("print('begun');\n") + c.text;
            const std::string line = std::string(c.text).ends_with('\n') ? "3" : "2";
            const std::string expected = c.expected;
            const std::string report =
                expected.ends_with("string") ? expected : expected + " expected, but end of text found";
            writeText(dir / "start.script", text);
            const RunResult start = runEngine(dir, "--headless --frames 2 -i start.script", HANG_GUARD);
            EXPECT_EQ(1, start.exitCode);
            EXPECT_EQ("", start.out);
            EXPECT_TRUE(contains(start.err, "Scripting error in \"start.script\" at line " + line + "\n" + report))
                << start.err;
            writeText(dir / "start.script", "load('game.script');\nprint('after');\n");
            writeText(dir / "game.script", text);
            const RunResult loaded = runEngine(dir, "--headless --frames 2 -i start.script", HANG_GUARD);
            EXPECT_EQ(0, loaded.exitCode);
            EXPECT_EQ("begun\nafter\n", loaded.out);
            EXPECT_TRUE(contains(loaded.err, "Scripting error in \"game.script\" at line " + line + "\n" + report))
                << loaded.err;
            fs::remove_all(dir);
        }
    }
};

// A statement left open would otherwise run unfinished (`while (1` forever). Under the sanitizers
// a construct, a comment, a token and a missing statement, each left open in a loop; the whole
// table in the builds without them.
TEST_F(OpenConstructs, ATextEndingInsideAnOpenConstructIsReported) {
    std::vector<OpenConstruct> shown;
    for (const OpenConstruct& c : OPEN_CONSTRUCTS)
        for (const std::string_view name : {"whileTrue", "loopComment", "loopString", "loopBare"})
            if (name == c.name) shown.push_back(c);
    expectReported(shown);
}

class LongOpenConstructs : public OpenConstructs {};

TEST_F(LongOpenConstructs, EveryTextEndingInsideAnOpenConstructIsReported) { expectReported(OPEN_CONSTRUCTS); }

TEST_F(CommandLine, NotesHandlersThatEndWithTheStartScript) {
    struct Case {
        const char* name;
        const char* start;
        bool noted;
    };
    const Case cases[] = {
        {"event", "event MAIN : tick { print('tick'); }\n", true},
        {"timer", "$t = timer(0.01);\nevent $t : timeout { print('timeout'); }\n", true},
        {"cleared", "event MAIN : tick { }\nscript().clearEvent(MAIN, 'tick');\n", false},
        {"loaded", "load('game.script');\n", false},
        {"none", "print('no handlers');\n", false},
    };
    for (const Case& c : cases) {
        const fs::path dir = makeWorkDir(c.name);
        writeText(dir / "start.script", c.start);
        writeText(dir / "game.script", "event MAIN : tick { }\n");
        const RunResult run = runEngine(dir, "--headless --frames 2 -i start.script");
        EXPECT_EQ(0, run.exitCode) << c.name;
        const size_t at = run.err.find(HANDLER_NOTE);
        EXPECT_EQ(c.noted, at != std::string::npos) << c.name << ": " << run.err;
        if (c.noted) {
            EXPECT_EQ(std::string::npos, run.err.find(HANDLER_NOTE, at + 1)) << c.name;
        }
        fs::remove_all(dir);
    }
}

namespace {

// The pids of the processes whose parent is pid.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child = 0; in >> child;)
        children.push_back(child);
    return children;
}

// Waits up to the given seconds for the run to end after a signal (a hang: it then is killed).
// The exit code, or -1 when it did not end or did not exit.
int waitForEnd(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// Starts the engine with a display on start.script in dir, waits until it has started a
// process (the message box) or a few seconds have gone, sends the signal and gives the exit
// code, or -1 when the run did not end.
int signalWhileBoxIsOpen(const fs::path& dir, int signal) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        execl(std::getenv("MV_ENGINE"), "mvengine", "-i", "start.script",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 100 && childrenOf(pid).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, signal);
    return waitForEnd(pid, 60);
}

} // namespace

TEST_F(CommandLine, SignalsEndARunWhileAMessageBoxIsOpen) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs a display";
    struct Case {
        const char* name;
        const char* start; // null: no start script
        int signal;
        int exitCode;
    };
    const Case cases[] = {
        {"print", "print('a box');\nquit();\n", SIGINT, 0},
        {"loop", "while (1) { print('box after box'); }\n", SIGTERM, 0},
        // The missing start script is reported in a box; the start then fails.
        {"missing", nullptr, SIGTERM, 1},
    };
    for (const Case& c : cases) {
        const fs::path dir = makeWorkDir(std::string("signal_") + c.name);
        if (c.start) writeText(dir / "start.script", c.start);
        EXPECT_EQ(c.exitCode, signalWhileBoxIsOpen(dir, c.signal)) << c.name;
        fs::remove_all(dir);
    }
}

namespace {

// Starts the engine headless on start.script in dir and waits (two minutes at most) until the
// script has printed. The child's pid (or -1) and the read end of its standard output, which
// the caller closes once the run has ended.
pid_t startAndAwaitOutput(const fs::path& dir, int& output) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) _exit(127);
        close(ends[0]);
        close(ends[1]);
        execl(std::getenv("MV_ENGINE"), "mvengine", "--headless", "-i", "start.script",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    pollfd printed{ends[0], POLLIN, 0};
    for (int i = 0; i < 1200 && poll(&printed, 1, 100) == 0; ++i) {
    }
    output = ends[0];
    return pid;
}

// Starts the engine headless on start.script in dir, waits (two minutes at most) until the
// script has printed, sends the signal and gives the exit code, or -1 when the run did not end
// within two minutes: a bound against a hang only, far above the few seconds a loaded machine
// takes to end it.
int signalOnceRunning(const fs::path& dir, int signal) {
    int output = -1;
    const pid_t pid = startAndAwaitOutput(dir, output);
    if (pid < 0) return -1;
    kill(pid, signal);
    const int exitCode = waitForEnd(pid, 120);
    close(output);
    return exitCode;
}

} // namespace

// A loop that makes a module each pass has made a hundred thousand or more when the signal
// comes: the run still ends with the normal shutdown, which destroys them all. So many that a
// shutdown searching the owner's whole list for each module would take minutes (a physics
// world's bodies and an emitter's child emitters are listed twice). The sanitizer build, which
// makes and frees each many times slower, makes 20,000: it checks the shutdown's memory, and
// the optimised build's 400,000 its cost.
TEST_F(CommandLine, SignalsEndALoopThatMakesModules) {
#ifdef NDEBUG
    const std::string made = "400000";
#else
    const std::string made = "20000";
#endif
    struct Case {
        const char* name;
        std::string start;
        int signal;
    };
    const Case cases[] = {
        {"while",
         "$made = 0;\n"
         "while (true) { $clock = clock(43200); $made++; if ($made == " + made +
             ") print('running'); }\n",
         SIGINT},
        {"for",
         "for ($made = 1; true; $made++) { $timer = timer(5); if ($made == " + made +
             ") print('running'); }\n",
         SIGTERM},
        {"bodies",
         "$world = new_physics();\n"
         "$made = 0;\n"
         "while (true) { $body = new_physicObject($world); $made++; if ($made == " + made +
             ") print('running'); }\n",
         SIGINT},
        {"emitters",
         "$source = new_emittingParticleEmitter();\n"
         "$made = 0;\n"
         "while (true) { $child = new_particleEmitter($source); $made++; if ($made == " + made +
             ") print('running'); }\n",
         SIGTERM},
    };
    for (const Case& c : cases) {
        const fs::path dir = makeWorkDir(std::string("loop_") + c.name);
        writeText(dir / "start.script", c.start);
        EXPECT_EQ(0, signalOnceRunning(dir, c.signal)) << c.name;
        fs::remove_all(dir);
    }
}

namespace {

// The wait status of pid once it has ended, or -1 when it had not ended within limit (a hang: it
// is then killed); closes output.
int awaitExit(pid_t pid, int output, std::chrono::seconds limit) {
    int status = -1;
    for (auto waited = std::chrono::milliseconds(0); waited < limit && waitpid(pid, &status, WNOHANG) != pid;
         waited += std::chrono::milliseconds(100)) {
        status = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(output);
    return status;
}

// Starts the engine headless on start.script in dir and, once the script has printed, sends
// each signal after a pause. The wait status of the run, or -1 when it had not ended half a
// minute after the last signal (a hang: it is then killed).
int signalsOnceRunning(const fs::path& dir, const std::vector<int>& signals, std::chrono::milliseconds pause) {
    int output = -1;
    const pid_t pid = startAndAwaitOutput(dir, output);
    if (pid < 0) return -1;
    for (const int signal : signals) {
        std::this_thread::sleep_for(pause);
        kill(pid, signal);
    }
    return awaitExit(pid, output, std::chrono::seconds(30));
}

} // namespace

// A signal ends a run whatever its frame is doing: a start script making active bodies at one
// point (halted by the signal, with no frame after it), a first frame whose physics step meets
// thousands of active bodies made at one point, and one of the most sub-steps a frame runs (a
// fast time speed) over bodies without mass. The run ends with the normal shutdown.
TEST_F(CommandLine, SignalsEndARunOfLongFrames) {
    // The fast time case: enough bodies that a frame of the most sub-steps takes minutes.
#ifdef NDEBUG
    const std::string coincident = "8000", fast = "60000";
#else
    const std::string coincident = "2000", fast = "2000";
#endif
    struct Case {
        const char* name;
        std::string start;
        int signal;
    };
    const Case cases[] = {
        {"making",
         "$world = new_physics();\n"
         "print('running');\n"
         "while (true) {\n"
         "    $box = new_physicObject($world); $box.genMeshBox(1, 1, 1); $box.mass = 1; $box.activate();\n"
         "}\n",
         SIGINT},
        {"coincident",
         "$world = new_physics();\n"
         "for ($i = 0; $i < " + coincident + "; $i++) {\n"
         "    $box = new_physicObject($world); $box.genMeshBox(1, 1, 1); $box.mass = 1; $box.activate();\n"
         "}\n"
         "print('running');\n",
         SIGTERM},
        {"fast time",
         "$world = new_physics();\n"
         "$world.timeSpeed = 1000000;\n"
         "for ($i = 0; $i < " + fast + "; $i++) {\n"
         "    $box = new_physicObject($world); $box.genMeshBox(1, 1, 1);\n"
         "}\n"
         "print('running');\n",
         SIGINT},
    };
    for (const Case& c : cases) {
        const fs::path dir = makeWorkDir(std::string("long_") + std::to_string(&c - cases));
        writeText(dir / "start.script", c.start);
        const int status = signalsOnceRunning(dir, {c.signal}, std::chrono::milliseconds(300));
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": " << status;
        fs::remove_all(dir);
    }
}

namespace {

// Reads the engine's standard output from its pipe into seen until it holds text; false when
// the text had not come two minutes later (a bound against a hang only).
bool awaitOutput(int output, std::string& seen, const std::string& text) {
    pollfd readable{output, POLLIN, 0};
    for (int i = 0; i < 1200 && seen.find(text) == std::string::npos; ++i) {
        if (poll(&readable, 1, 100) <= 0) continue;
        char bytes[4096];
        const ssize_t got = read(output, bytes, sizeof bytes);
        if (got <= 0) break;
        seen.append(bytes, size_t(got));
    }
    return seen.find(text) != std::string::npos;
}

} // namespace

// The first signal ends the run with the normal shutdown, whose destructor blocks then run in
// full; a signal that comes more than a second after the first ends the process at once,
// killed by that signal, even when a destructor block never ends. The second is sent once the
// destructor has shown that the first was taken, and a second later, so the wait only adds to
// the time between them.
TEST_F(CommandLine, ALaterSignalEndsTheProcessAtOnce) {
    for (const int signal : {SIGINT, SIGTERM}) {
        const fs::path dir = makeWorkDir("second_" + std::to_string(signal));
        writeText(dir / "start.script", "load('game.script');\n");
        writeText(dir / "game.script",
                  "destructor { print('destructor'); while (true) {} }\nprint('running');\n");
        int output = -1;
        const pid_t pid = startAndAwaitOutput(dir, output);
        ASSERT_GE(pid, 0);
        kill(pid, signal);
        std::string seen;
        EXPECT_TRUE(awaitOutput(output, seen, "destructor\n")) << seen;
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        kill(pid, signal);
        const int status = awaitExit(pid, output, std::chrono::seconds(60));
        EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
        fs::remove_all(dir);
    }
}

// A signal that halts the start script in its own loop, or a script that "run" runs in its
// loop, still lets their destructor blocks run in full (and then every loaded script's), and the
// run ends with the normal shutdown.
TEST_F(CommandLine, ASignalLetsEveryDestructorRun) {
    struct Case {
        const char* name;
        std::string start;
        std::string ran;
        int signal;
    };
    const std::string loaded = "load('game.script'); ";
    const Case cases[] = {
        {"start script", loaded + "destructor { for ($i = 0; $i < 10000; $i++) {} print('start ' + $i); }\n"
                                  "print('running'); while (1) {}\n",
         "start 10000\ngame\n", SIGINT},
        {"start script", loaded + "destructor { print('start'); }\nprint('running'); while (1) {}\n",
         "start\ngame\n", SIGTERM},
        {"run", loaded + "destructor { print('start'); }\nrun('spin.script');\n", "spin\nstart\ngame\n", SIGINT},
    };
    for (const Case& c : cases) {
        const fs::path dir = makeWorkDir("destructors");
        writeText(dir / "start.script", c.start);
        writeText(dir / "game.script", "destructor { print('game'); }\n");
        writeText(dir / "spin.script", "destructor { print('spin'); }\nprint('running'); while (1) {}\n");
        int output = -1;
        const pid_t pid = startAndAwaitOutput(dir, output);
        ASSERT_GE(pid, 0);
        kill(pid, c.signal);
        const int exitCode = waitForEnd(pid, 60);
        std::string seen;
        awaitOutput(output, seen, "running\n" + c.ran);
        close(output);
        EXPECT_EQ(0, exitCode) << c.name;
        EXPECT_EQ("running\n" + c.ran, seen) << c.name;
        fs::remove_all(dir);
    }
}
