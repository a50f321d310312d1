// Conversions that walk a value, in engine runs: each walk (print, string, eval, the file
// builtins, a comparison, a concatenation) of values that unfold as their macros are read
// (arrays of macros of themselves, one array reached through many macros, nesting through a
// macro), trees of one array and large texts. Each walk gives its whole text or stops at its
// bound with one report where it began, and the run goes on; a signal sent during the largest
// ends the run normally. A game's world-init doing each on the player's client does the same,
// live and again from the client's recording.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/mvDataFiles.h"
#include "support/mvEngineProcess.h"
#include "support/mvTempDirectory.h"

namespace {

// One walk of $v, on one line, and what it prints after it when the walk stops at its bound.
struct Walk {
    std::string statement;
    std::string stopped;
};

// Walks that a game's code may make too (the file builtins are refused to games).
const std::vector<Walk> GAME_WALKS = {
    {"print($v); print('print');", "print\n"},
    {"$r = 'kept'; $r = string($v); print('string: ' + $r);", "string: kept\n"},
    {"eval($v); print('eval');", "eval\n"},
    {"$r = 'kept'; $r = trimFirstLines($v, 1); print('trimFirstLines: ' + $r);",
     "trimFirstLines: kept\n"},
    {"$r = 'x' == $v; print('comparison: ' + $r);", "comparison: false\n"},
    {"$r = '' + $v; print('concatenation: [' + $r + ']');", "concatenation: []\n"},
};

std::vector<Walk> allWalks() {
    std::vector<Walk> walks = GAME_WALKS;
    walks.push_back({"reset('out.txt'); appendLine('out.txt', $v); "
                     "print('appendLine: [' + file('out.txt') + ']');",
                     "appendLine: []\n"});
    walks.push_back({"$f = open('w.txt', 'w'); write($f, $v); close($f); "
                     "print('write: [' + file('w.txt') + ']');",
                     "write: []\n"});
    return walks;
}

// A value that $v holds, made by its statement, and the bound its walks pass (empty: none).
struct Row {
    std::string name;
    std::string value;
    std::string bound;
};

const std::string MACROS_REPORT = "Converted value nested too deep (limit is 64 levels of macros)";
const std::string DEPTH_REPORT = "Converted value nested too deep (limit is 1000 levels of arrays)";
const std::string VALUES_REPORT = "Converted value too large (limit is 1000000 values)";
const std::string READS_REPORT = "Converted value too large (limit is 10000 macro reads)";
const std::string TEXT_REPORT = "Converted value too large (limit is 67108864 bytes of text)";

std::string macrosOfThemselves(int count) {
    return "$m = macro('$v'); $v = []; for ($i = 0; $i < " + std::to_string(count) +
           "; $i++) { $v[] = $m; }";
}

const std::vector<Row> ROWS = {
    {"2 macros of themselves", "$m = macro('$v'); $v = [$m, $m];", MACROS_REPORT},
    {"300 macros of themselves", macrosOfThemselves(300), MACROS_REPORT},
    {"16 levels through a macro of themselves",
     "$v = [macro('$v')]; for ($i = 0; $i < 15; $i++) { $v = [$v]; }", DEPTH_REPORT},
};

// The largest rows, in the build without the sanitizers.
const std::vector<Row> LONG_ROWS = {
    {"10000 macros of themselves", macrosOfThemselves(10000), MACROS_REPORT},
    {"one array through 10 macros on each of 7 levels",
     "$l = [[1]]; for ($i = 1; $i < 8; $i++) { $l[$i] = []; for ($j = 0; $j < 10; $j++) { "
     "$l[$i][] = macro('$l[' + ($i - 1) + ']'); } } $v = $l[7];",
     READS_REPORT},
    {"one array twice on each of 19 levels",
     "$v = [1]; for ($i = 0; $i < 19; $i++) { $v = [$v, $v]; }", VALUES_REPORT},
    {"128 MB of text in an array",
     "$s = 'x'; for ($i = 0; $i < 27; $i++) { $s += $s; } $v = [$s];", TEXT_REPORT},
};

// The script that makes each row's value and walks it with each walk; the lines it prints
// (reports through errorMsg) where each walk began. Each statement has a line of its own from
// `firstLine` on, or with `oneLine` all share line 1.
struct Script {
    std::string text;
    std::string lines;
};

Script walksOf(const std::vector<Row>& rows, const std::vector<Walk>& walks,
               const std::string& file, int firstLine, bool oneLine) {
    Script script;
    const char* const end = oneLine ? " " : "\n";
    int line = firstLine;
    for (const Row& row : rows) {
        script.text += row.value + " print('" + row.name + "');" + end;
        script.lines += row.name + "\n";
        for (const Walk& walk : walks) {
            script.text += walk.statement + end;
            if (!oneLine) ++line;
            script.lines += "error: Scripting error in \"" + file + "\" at line " +
                            std::to_string(line) + "\n" + row.bound + "\n" + walk.stopped;
        }
        if (!oneLine) ++line;
    }
    return script;
}

const std::string ERROR_HANDLER = "event MAIN : errorMsg ($text) { print('error: ' + $text); }\n";

class ValueWalks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MV_ENGINE")) GTEST_SKIP() << "MV_ENGINE is not set";
    }

    static std::string run(const std::string& start) { return runEngineHeadless(start); }

    void expectRows(const std::vector<Row>& rows) {
        const Script script = walksOf(rows, allWalks(), "walks.script", 2, false);
        writeData("walks.script", ERROR_HANDLER + script.text);
        EXPECT_EQ(script.lines, run("walks.script"));
    }

    mvTempDirectory directory;
};

TEST_F(ValueWalks, EachWalkStopsAtItsBoundWithOneReportWhereItBegan) { expectRows(ROWS); }

class LongValueWalks : public ValueWalks {};

TEST_F(LongValueWalks, TheLargestValuesStopAtTheirBound) { expectRows(LONG_ROWS); }

// Values within the bounds convert whole, as ever.
TEST_F(ValueWalks, ValuesWithinTheBoundsConvertWhole) {
    writeData("walks.script",
              ERROR_HANDLER +
                  "$d = 1; for ($i = 0; $i < 999; $i++) { $d = [$d]; } print($d);\n"
                  "$m = macro('$t'); $t = 'ab'; $v = [$m, [$m, 1], 'c']; print($v); "
                  "print(string($v) + ' ' + eval('$v.count()'));\n"
                  "print(macro('$v'));\n");
    EXPECT_EQ("1\nabab1c\nabab1c 3\nabab1c\n", run("walks.script"));
}

// A walk begun in a loop's body is reported at the loop, once an iteration; one begun in another
// statement list (an if's) at its own statement.
TEST_F(ValueWalks, AWalkInALoopsBodyIsReportedAtTheLoop) {
    writeData("walks.script", ERROR_HANDLER +
                                  "$m = macro('$v'); $v = [$m, $m];\n"
                                  "for ($i = 0; $i < 2; $i++) {\n    $r = '' + $v;\n}\n"
                                  "if (true) {\n    $r = 'x' == $v;\n}\n");
    const auto at = [](int line) {
        return "error: Scripting error in \"walks.script\" at line " + std::to_string(line) + "\n" +
               MACROS_REPORT + "\n";
    };
    EXPECT_EQ(at(3) + at(3) + at(7), run("walks.script"));
}

// A keyset whose variables refer to themselves: reading them stops at the bound, reported
// through "errorMsg" as other script errors are, and the player takes the default keys.
TEST_F(ValueWalks, AKeysetWhoseVariablesReferToThemselvesIsReported) {
    writeData("keys.script", "$forward = macro('$forward');\n$left = [macro('$left')];\n");
    writeData("walks.script", ERROR_HANDLER +
                                  "$p = new_player();\n$p.keyset = 'keys.script';\nprint('after');\n");
    const std::string atKeyset = "error: Scripting error in \"walks.script\" at line 3\n";
    EXPECT_EQ(atKeyset + MACROS_REPORT +
                  "\nerror: Scripting error in \"keys.script\"\n$forward names no key: ''\n" +
                  atKeyset + MACROS_REPORT +
                  "\nerror: Scripting error in \"keys.script\"\n$left names no key: ''\nafter\n",
              run("walks.script"));
}

// A control's text converts its arguments as one walk at each update: a text that repeats a
// large argument past the bound of text, or arguments that pass a bound, are reported once
// (not at every update nor for each placeholder), and the run goes on.
TEST_F(ValueWalks, AControlsTextIsOneWalkReportedOnce) {
    struct Case {
        std::string argument;
        std::string text;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"$s = 'x'; for ($i = 0; $i < 20; $i++) { $s += $s; } $a = $s;",
         "$t = ''; for ($i = 0; $i < 65; $i++) { $t += '%0'; }", TEXT_REPORT},
        {macrosOfThemselves(300) + " $a = $v;", "$t = '%0 and %0';", MACROS_REPORT},
    };
    for (const Case& row : cases) {
        writeData("control.script",
                  ERROR_HANDLER + "$desktop = new_desktop(); $desktop.show();\n"
                                  "$label = new_control($desktop);\n" +
                      row.argument + " $label.setArg(0, $a);\n" + row.text +
                      " $label.text = $t; $label.show();\n"
                      "$end = timer(0.5);\nevent $end : timeout () { print('ended'); quit(); }\n");
        writeData("walks.script", "load('control.script');\n");
        EXPECT_EQ("error: Scripting error\n" + row.report + "\nended\n", run("walks.script"))
            << row.text;
    }
}

// A signal sent while a run walks the largest values again and again ends it normally: exit
// code 0, and the script's destructor runs.
TEST_F(ValueWalks, ASignalEndsARunWhileItWalks) {
    writeData("walker.script",
              "event MAIN : errorMsg ($text) { $errors++; }\n"
              "destructor { print('destructor ran'); }\n"
              "$errors = 0; " + macrosOfThemselves(10000) + "\n$t = timer(0.01);\n"
              "event $t : timeout () { print('walking'); while (true) { print($v); $r = '' + $v; } }\n");
    writeData("walks.script", "load('walker.script');\n");
    const mvInterruptedEngine run =
        interruptEngineWhenBusy({"--headless", "--frames", "100000", "-i", "walks.script"}, "walking\n");
    EXPECT_TRUE(run.busy);
    EXPECT_TRUE(run.ended) << "the run went on for a minute after the signal";
    EXPECT_TRUE(run.ended && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    EXPECT_EQ("walking\ndestructor ran\n", readBytes("stdout.txt"));
}

// The game's script is named after its server's address, which differs between the runs.
std::string masked(const std::string& output) {
    return std::regex_replace(output, std::regex(R"("127\.0\.0\.1:[0-9]+")"), "\"GAME\"");
}

// A world-init that walks the first row's value with each walk on the player's client, and
// perform texts that walk the others: one report per walk where it began in the game's text, and
// the game goes on, live and replayed.
TEST_F(ValueWalks, AWorldInitsWalksOnThePlayersClientStopAtTheirBound) {
    const int port = 20000 + getpid() % 40000;
    // Each text goes as one line between double quotes in the server's script.
    std::string expected;
    std::string performs;
    std::string worldInit;
    for (const Row& row : ROWS) {
        const Script script = walksOf({row}, GAME_WALKS, "GAME", 1, true);
        expected += script.lines;
        if (worldInit.empty()) worldInit = script.text;
        else performs += "    $player.perform(\"" + script.text + "\");\n";
    }
    writeData("server.script",
              "$server = new_server();\n$server.port = " + std::to_string(port) +
                  ";\n$server.worldInit = \"" + worldInit +
                  "\";\nevent $server : player_add ($player) {\n" + performs +
                  "    $player.message('done');\n}\n$server.start();\n");
    writeData("player.script", ERROR_HANDLER + gameClientLines("server.script", "server", true));
    writeData("live.script", "load('server.script');\nload('player.script');\n");
    EXPECT_EQ(expected, masked(run("live.script"))) << "live";
    writeData("replayer.script", "$replay = new_replayServer();\n$replay.port = " +
                                     std::to_string(port + 20) +
                                     ";\n$replay.start('game.replay');\n");
    writeData("player.script", ERROR_HANDLER + gameClientLines("replayer.script", "replay", false));
    writeData("replay.script", "load('replayer.script');\nload('player.script');\n");
    EXPECT_EQ(expected, masked(run("replay.script"))) << "replayed";
}

} // namespace
