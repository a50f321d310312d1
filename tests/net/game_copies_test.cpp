// Copies at a game's edge, in engine runs on 127.0.0.1, live and again from the client's
// recording: a game's code hands the player's scripts values that unfold when their macros are
// read (arrays of macros of themselves, one array reached through many macros, nesting through
// a macro, text), and the player's code hands a game large values. Each copy arrives whole or is
// refused with the bound it passed, whatever channel it takes (arguments, results, variables, a
// module's tag). A signal sent while a game's copy unfolds ends the run.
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

// The player's functions that the game's code calls and that call the game's (its client's lines
// follow them).
const std::string PLAYER_FUNCTIONS = R"(
event MAIN : errorMsg ($text) { print('error: ' + $text); }
function size($v) { $n = 1; foreach ($v) { $n += size($_); } return $n; }
function take($row, $v) {
    if ($v) { print($row + ': the player got ' + size($v) + ' values'); }
    else { print($row + ': the player got no value'); }
}
function game() { return $client.script; }
$box = timer(1000);
function readTag($row) { $got = 0; $got = $box.tag; take($row, $got); }
function readVariable($row) { $got = 0; $got = game().texts; take($row, $got); }
function readResult($row) { $got = 0; $got = game().handTexts(); take($row, $got); }
function text() { $s = 'x'; for ($i = 0; $i < 20; $i++) { $s += $s; } $b = []; for ($i = 0; $i < 65; $i++) { $b[] = $s; } return $b; }
function tree($levels) { $a = [1]; for ($i = 0; $i < $levels; $i++) { $a = [$a, $a]; } return $a; }
function nested($levels) { $d = 1; for ($i = 0; $i < $levels; $i++) { $d = [$d]; } return $d; }
function handText($row) { game().got($row, text()); }
function storeText() { game().stored = text(); return 0; }
)";

// The first text the game runs: what its rows share.
constexpr const char* GAME_SETUP =
    "function size($v) { $n = 1; foreach ($v) { $n += size($_); } return $n; } "
    "function got($row, $v) { if ($v) { print($row + ': the game got ' + size($v) + ' values'); } "
    "else { print($row + ': the game got no value'); } } "
    "function handTexts() { return $texts; } "
    "$p = script('player.script');";

// A game text and the lines that it and the player's code print, in both runs.
struct Row {
    std::string game;
    std::string lines;
};

// The game's script is named after its server's address, which differs between the runs.
std::string masked(const std::string& output) {
    return std::regex_replace(output, std::regex(R"("127\.0\.0\.1:[0-9]+")"), "\"GAME\"");
}

class GameCopies : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MV_ENGINE")) GTEST_SKIP() << "MV_ENGINE is not set";
    }

    // Runs the rows as the texts a server sends its player, live (recorded) and then from the
    // recording; each run's output, masked.
    std::vector<std::string> runLiveAndReplayed(const std::vector<Row>& rows) {
        std::string performs = "    $player.perform(\"" + std::string(GAME_SETUP) + "\");\n";
        for (const Row& row : rows)
            performs += "    $player.perform(\"" + row.game + "\");\n";
        writeData("server.script",
                  "$server = new_server();\n$server.port = " + std::to_string(port) +
                      ";\nevent $server : player_add ($player) {\n" + performs +
                      "    $player.message('done');\n}\n$server.start();\n");
        writeData("player.script",
                  PLAYER_FUNCTIONS + gameClientLines("server.script", "server", true));
        writeData("live.script", "load('server.script');\nload('player.script');\n");
        std::vector<std::string> outputs{run("live.script")};
        writeData("replayer.script",
                  "$replay = new_replayServer();\n$replay.port = " + std::to_string(port + 20) +
                      ";\n$replay.start('game.replay');\n");
        writeData("player.script",
                  PLAYER_FUNCTIONS + gameClientLines("replayer.script", "replay", false));
        writeData("replay.script", "load('replayer.script');\nload('player.script');\n");
        outputs.push_back(run("replay.script"));
        return outputs;
    }

    // Runs rows and expects their lines from both runs.
    void expectRows(const std::vector<Row>& rows) {
        std::string expected;
        for (const Row& row : rows)
            expected += row.lines;
        const std::vector<std::string> outputs = runLiveAndReplayed(rows);
        EXPECT_EQ(expected, outputs[0]) << "live";
        EXPECT_EQ(expected, outputs[1]) << "replayed";
    }

    // The masked standard output of a headless run of start (see runEngineHeadless).
    static std::string run(const std::string& start) { return masked(runEngineHeadless(start)); }

    mvTempDirectory directory;
    const int port = 20000 + getpid() % 40000;
};

const std::string VALUES_REPORT =
    "Value passed to or from a game script too large (limit is 1000000 values)\n";
const std::string TEXT_REPORT =
    "Value passed to or from a game script too large (limit is 67108864 bytes of text)\n";
const std::string DEPTH_REPORT =
    "Value passed to or from a game script nested too deep (limit is 1000 levels of arrays)\n";
// Where the reports point: the game's text, and the lines of the player's script that read a
// module's tag, a variable of the game, a result of the game's function.
const std::string AT_GAME = "error: Scripting error in \"GAME\" at line 1\n";
const std::string AT_TAG = "error: Scripting error in \"player.script\" at line 10\n";
const std::string AT_VARIABLE = "error: Scripting error in \"player.script\" at line 11\n";
const std::string AT_RESULT = "error: Scripting error in \"player.script\" at line 12\n";

// Values that unfold as their macros are read: each part reached again counts again, so a copy
// stops at its bounds instead of growing with the number of macros times the reads.
TEST_F(GameCopies, AGamesValuesReachThePlayerWholeOrAreRefusedAtTheirBound) {
    expectRows({
        {"$b = [0, 0]; $m = macro('$b'); $b[0] = $m; $b[1] = $m; $p.take('macros of themselves, "
         "2', $b);",
         "macros of themselves, 2: the player got 20003 values\n"},
        {"$m = macro('$big'); $big = []; for ($i = 0; $i < 300; $i++) { $big[] = $m; } "
         "$p.take('macros of themselves, 300', $big);",
         AT_GAME + VALUES_REPORT + "macros of themselves, 300: the player got no value\n"},
        {"$a = [1]; for ($i = 0; $i < 10; $i++) { $a = [$a, $a]; } $p.take('one array twice on "
         "each of 10 levels', $a);",
         "one array twice on each of 10 levels: the player got 3071 values\n"},
        {"$d = [macro('$d')]; for ($i = 0; $i < 15; $i++) { $d = [$d]; } $p.take('16 levels "
         "through a macro of itself', $d);",
         AT_GAME + DEPTH_REPORT + "16 levels through a macro of itself: the player got no value\n"},
        {"$s = 'x'; for ($i = 0; $i < 20; $i++) { $s += $s; } $t = macro('$s'); $texts = []; "
         "for ($i = 0; $i < 65; $i++) { $texts[] = $t; } $p.take('65 macros of 1 MB of text', "
         "$texts);",
         AT_GAME + TEXT_REPORT + "65 macros of 1 MB of text: the player got no value\n"},
        {"$p.box.tag = $texts; $p.readTag('the tag of a module');",
         AT_TAG + TEXT_REPORT + "the tag of a module: the player got no value\n"},
        {"$p.readVariable('a variable of the game');",
         AT_VARIABLE + TEXT_REPORT + "a variable of the game: the player got no value\n"},
        {"$p.readResult('a function result of the game');",
         AT_RESULT + TEXT_REPORT + "a function result of the game: the player got no value\n"},
    });
}

// The largest rows, in the build without the sanitizers: arrays of thousands of macros of
// themselves, one array through a thousand macros, trees of hundreds of thousands of values
// either side of the bound, and nesting close to the arrays' limit, both ways.
class LongGameCopies : public GameCopies {};

TEST_F(LongGameCopies, CopiesOfTheLargestValuesStopAtTheirBoundBothWays) {
    expectRows({
        {"$m = macro('$big'); $big = []; for ($i = 0; $i < 1000; $i++) { $big[] = $m; } "
         "$p.take('macros of themselves, 1000', $big);",
         AT_GAME + VALUES_REPORT + "macros of themselves, 1000: the player got no value\n"},
        {"$m = macro('$big'); $big = []; for ($i = 0; $i < 10000; $i++) { $big[] = $m; } "
         "$p.take('macros of themselves, 10000', $big);",
         AT_GAME + VALUES_REPORT + "macros of themselves, 10000: the player got no value\n"},
        {"$row = []; for ($i = 0; $i < 1000; $i++) { $row[] = $i; } $r = macro('$row'); $grid = "
         "[]; "
         "for ($i = 0; $i < 1000; $i++) { $grid[] = $r; } $p.take('one array through 1000 macros', "
         "$grid);",
         AT_GAME + VALUES_REPORT + "one array through 1000 macros: the player got no value\n"},
        {"$a = [1]; for ($i = 0; $i < 18; $i++) { $a = [$a, $a]; } $p.take('one array twice on "
         "each of 18 levels', $a);",
         "one array twice on each of 18 levels: the player got 786431 values\n"},
        {"$a = [1]; for ($i = 0; $i < 19; $i++) { $a = [$a, $a]; } $p.take('one array twice on "
         "each of 19 levels', $a);",
         AT_GAME + VALUES_REPORT +
             "one array twice on each of 19 levels: the player got no value\n"},
        {"$d = 1; for ($i = 0; $i < 900; $i++) { $d = [$d]; } $p.take('900 levels of arrays', $d);",
         "900 levels of arrays: the player got 901 values\n"},
        {"$got = 0; $got = $p.tree(18); got('a tree of the player, 18 levels', $got);",
         "a tree of the player, 18 levels: the game got 786431 values\n"},
        {"$got = 0; $got = $p.tree(19); got('a tree of the player, 19 levels', $got);",
         AT_GAME + VALUES_REPORT + "a tree of the player, 19 levels: the game got no value\n"},
        {"$got = 0; $got = $p.nested(900); got('900 levels of arrays of the player', $got);",
         "900 levels of arrays of the player: the game got 901 values\n"},
    });
}

// A world-init that hands the player's code copies of an array of 10,000 macros of itself,
// one after another: a signal sent meanwhile ends the run as it ends a script's loop.
TEST_F(GameCopies, ASignalEndsARunWhileAGamesCopyUnfolds) {
    writeData(
        "server.script",
        "$server = new_server();\n$server.port = " + std::to_string(port) +
            ";\n$server.worldInit = \"$p = script('player.script'); $m = macro('$big'); $big = []; "
            "for ($i = 0; $i < 10000; $i++) { $big[] = $m; } print('copying'); "
            "while (true) { $p.take('a copy', $big); }\";\n$server.start();\n");
    writeData("player.script",
              PLAYER_FUNCTIONS + gameClientLines("server.script", "server", false));
    writeData("start.script", "load('server.script');\nload('player.script');\n");
    const mvInterruptedEngine run = interruptEngineWhenBusy(
        {"--headless", "--frames", "100000", "--step", "0.05", "-i", "start.script"}, "copying\n");
    EXPECT_TRUE(run.busy);
    EXPECT_TRUE(run.ended) << "the run went on for a minute after the signal";
    EXPECT_TRUE(run.ended && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
}

// The player's values reach a game's code as copies too, bounded the same way.
TEST_F(GameCopies, ThePlayersValuesReachAGameWholeOrAreRefusedAtTheirBound) {
    // The lines of the player's script that hand the game its text as an argument and set a
    // variable of the game.
    const std::string atArguments = "error: Scripting error in \"player.script\" at line 16\n";
    const std::string atSetting = "error: Scripting error in \"player.script\" at line 17\n";
    expectRows({
        {"$got = 0; $got = $p.tree(10); got('a tree of the player, 10 levels', $got);",
         "a tree of the player, 10 levels: the game got 3071 values\n"},
        {"$got = 0; $got = $p.text(); got('a function result, 65 MB of text', $got);",
         AT_GAME + TEXT_REPORT + "a function result, 65 MB of text: the game got no value\n"},
        {"$p.handText('arguments, 65 MB of text');",
         atArguments + TEXT_REPORT + "arguments, 65 MB of text: the game got no value\n"},
        {"$stored = 0; $p.storeText(); got('a variable the player sets, 65 MB of text', $stored);",
         atSetting + TEXT_REPORT +
             "a variable the player sets, 65 MB of text: the game got no value\n"},
    });
}

} // namespace
