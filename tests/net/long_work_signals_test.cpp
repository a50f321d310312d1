// SIGINT and SIGTERM end a run with the normal shutdown, every destructor included, whatever
// long work it is doing when they come: statements that each copy, build or read a large value
// (however few of them run), a timer storm that runs no long statement at all, and a save of a
// long array. The work runs in the player's own script, or as a game's world-init on the
// player's client, live and again from the client's recording. Each run is signalled once it is
// busy and must end with exit code 0 and the destructors' lines; the minute it is given only
// guards against a run that never ends.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/mvDataFiles.h"
#include "support/mvEngineProcess.h"
#include "support/mvTempDirectory.h"

namespace {

// Sizes that make one statement cost a large part of a second: the sanitizer build, many times
// slower, copies less.
#ifdef NDEBUG
constexpr int TEXT_DOUBLINGS = 27;  // 128 MB
constexpr int ARRAY_COUNT = 4000000;
constexpr int CONVERTED_COUNT = 900000;  // a conversion walks at most a million values
constexpr int STORM_TIMERS = 100000;
constexpr int SAVED_COUNT = 300000;
#else
constexpr int TEXT_DOUBLINGS = 26;  // 64 MB
constexpr int ARRAY_COUNT = 500000;
constexpr int CONVERTED_COUNT = 200000;
constexpr int STORM_TIMERS = 10000;
constexpr int SAVED_COUNT = 100000;
#endif

const std::string BIG_TEXT =
    "$s = 'x'; for ($i = 0; $i < " + std::to_string(TEXT_DOUBLINGS) + "; $i++) { $s += $s; } ";
const std::string BIG_ARRAY =
    "$a = []; for ($i = 0; $i < " + std::to_string(ARRAY_COUNT) + "; $i++) { $a[] = $i; } ";

// A kind of long work: one line of script (single quotes only: a game's goes between double
// quotes) that prints 'busy' once it is at it.
struct Work {
    const char* name;
    std::string text;
    bool gameCanDoIt;  // a game's scripts may not touch files
};

const std::vector<Work> WORKS = {
    {"concatenation", BIG_TEXT + "print('busy'); while (1) { $t = $s + 'x'; }", true},
    {"array copy", BIG_ARRAY + "print('busy'); while (1) { $b = $a; }", true},
    {"conversion",
     "$a = []; for ($i = 0; $i < " + std::to_string(CONVERTED_COUNT) +
         "; $i++) { $a[] = $i; } print('busy'); while (1) { $t = '' + $a; }",
     true},
    // Each "timeout" deletes its timer and makes two more, up to a crowd of timers that each
    // frame fires, deletes and makes again.
    {"timer storm",
     "$live = 0; $told = 0; function spawn() { $live++; $t = timer(0); event $t : timeout () { "
     "$live--; $_.cancel(); spawn(); if ($live < " + std::to_string(STORM_TIMERS) +
         ") { spawn(); } else if (!$told) { $told = 1; print('busy'); } } } spawn();",
     true},
    {"file read",
     BIG_TEXT + "$f = open('big.txt', 'w'); write($f, $s); close($f); $s = 0; print('busy'); "
                "while (1) { $t = file('big.txt'); }",
     false},
    {"save",
     "$big = []; for ($i = 0; $i < " + std::to_string(SAVED_COUNT) +
         "; $i++) { $big[] = $i; } print('busy'); while (1) { script().updateFileVars('big'); }",
     false},
};

enum class Where { PlayersScript, GamesWorldInit };

struct Row {
    const char* work;
    int signal;
    Where where;
};

const char* signalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

class WorkSignals : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MV_ENGINE")) GTEST_SKIP() << "MV_ENGINE is not set";
    }

    static const Work& work(const std::string& name) {
        for (const Work& w : WORKS)
            if (name == w.name) return w;
        ADD_FAILURE() << "no work " << name;
        return WORKS.front();
    }

    // Runs start.script, signals it once the work is busy, and expects the normal end with
    // the lines of the destructors.
    static void expectNormalEnd(const std::string& what, int signal, const std::string& lines) {
        SCOPED_TRACE(what);
        const mvInterruptedEngine run = interruptEngineWhenBusy(
            {"--headless", "--frames", "1000000", "--step", "0.05", "-i", "start.script"},
            "busy\n", signal);
        EXPECT_TRUE(run.busy) << "the work never began";
        EXPECT_TRUE(run.ended) << "the run went on for a minute after the signal";
        EXPECT_TRUE(run.ended && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
            << run.status << "\n" << readBytes("stderr.txt");
        const std::string output = readBytes("stdout.txt");
        EXPECT_NE(std::string::npos, output.find("busy\n" + lines)) << output;
    }

    void expectRow(const Row& row) {
        const Work& w = work(row.work);
        const std::string what = std::string(w.name) + ", " + signalName(row.signal);
        const std::string destructor = "destructor { print('destructor ran'); }\n";
        if (row.where == Where::PlayersScript) {
            writeData("work.script", destructor + w.text + "\n");
            writeData("start.script", "load('work.script');\n");
            expectNormalEnd(what + ", the player's script", row.signal, "destructor ran\n");
            return;
        }
        // The game's script goes at the client's end, after the player's scripts.
        const std::string worldInit = "destructor { print('game destructor ran'); } " + w.text;
        const std::string lines = "destructor ran\ngame destructor ran\n";
        writeData("server.script", "$server = new_server();\n$server.port = " +
                                       std::to_string(port) + ";\n$server.worldInit = \"" +
                                       worldInit + "\";\n$server.start();\n");
        writeData("player.script", destructor + gameClientLines("server.script", "server", true));
        writeData("start.script", "load('server.script');\nload('player.script');\n");
        expectNormalEnd(what + ", a game's world-init, live", row.signal, lines);
        writeData("replayer.script", "$replay = new_replayServer();\n$replay.port = " +
                                         std::to_string(port + 20) +
                                         ";\n$replay.start('game.replay');\n");
        writeData("player.script",
                  destructor + gameClientLines("replayer.script", "replay", false));
        writeData("start.script", "load('replayer.script');\nload('player.script');\n");
        expectNormalEnd(what + ", a game's world-init, replayed", row.signal, lines);
    }

    mvTempDirectory directory;
    const int port = 20000 + getpid() % 40000;
};

// The rows that show each fault: statements that copy a large value, a long save. Before, a
// signal was looked at only every 4096 statements: a loop of statements that each take a large
// part of a second went on for minutes after it. (A frame's walk of a crowd of timers stops at
// the signal too: ProgramTest.ASignalEndsTheFramesWalkOfItsTimers.)
TEST_F(WorkSignals, ASignalEndsLongWorkWithTheNormalShutdown) {
    const Row rows[] = {
        {"concatenation", SIGINT, Where::PlayersScript},
        {"array copy", SIGTERM, Where::GamesWorldInit},
        {"save", SIGTERM, Where::PlayersScript},
    };
    for (const Row& row : rows) expectRow(row);
}

// Every kind of long work, with both signals, in the player's script and in a game's.
class LongWorkSignals : public WorkSignals {};

TEST_F(LongWorkSignals, ASignalEndsEveryKindOfLongWorkWithTheNormalShutdown) {
    for (const Work& w : WORKS)
        for (const int signal : {SIGINT, SIGTERM}) {
            expectRow({w.name, signal, Where::PlayersScript});
            if (w.gameCanDoIt) expectRow({w.name, signal, Where::GamesWorldInit});
        }
}

} // namespace
