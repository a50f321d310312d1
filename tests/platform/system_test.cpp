// Stopwatches, paths, wildcards, sorted listings, clipboard store and headless message boxes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mvSystem.h"
#include "support/mvManualTimerCounter.h"

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// Checks the platform helpers through their public functions and the effects that reach the
// process. Only the first timer test uses real time; the others advance a manual counter, so their
// readings are exact. The listing tests build a new directory tree for each test and compare whole
// result lists, order included. The working directory, the environment variables and the headless
// flag belong to the whole process, so the tests that change them set them again before they end.
TEST(Timer, LapAfterSleepMeasuresTheSleep) {
    mvTimer timer = startTimer();
    sleepMs(20);
    const double lap = lapTimer(timer);
    EXPECT_GE(lap, 0.018);
    EXPECT_LE(lap, 1.0); // seconds, not milliseconds; a loaded machine may oversleep a lot
    stopTimer(timer);
}

TEST(Timer, LapRestartsAndPeekChangesNothing) {
    mvManualTimerCounter counter;
    mvTimer timer = startTimer();
    counter.advanceSeconds(1.5);
    EXPECT_DOUBLE_EQ(1.5, peekTimer(timer));
    EXPECT_DOUBLE_EQ(1.5, peekTimer(timer));
    counter.advanceSeconds(0.5);
    // 1.5 + 0.5: the two peeks left the start of the interval where it was.
    EXPECT_DOUBLE_EQ(2.0, lapTimer(timer));
    counter.advanceSeconds(0.25);
    EXPECT_DOUBLE_EQ(0.25, lapTimer(timer));  // from the lap, not from the start
    EXPECT_DOUBLE_EQ(0.0, lapTimer(timer));
    counter.advanceSeconds(3.0);
    // Counts from the last lap, so 3.0 and not the total of 5.25; stopTimer() also clears the
    // caller's handle.
    EXPECT_DOUBLE_EQ(3.0, stopTimer(timer));
    EXPECT_EQ(nullptr, timer);
}

TEST(Timer, NullHandleReadsZero) {
    mvManualTimerCounter counter;
    mvTimer timer;
    counter.advanceSeconds(1.0);
    EXPECT_EQ(0.0, peekTimer(timer));
    EXPECT_EQ(0.0, lapTimer(timer));
    EXPECT_EQ(0.0, stopTimer(timer));
}

TEST(Paths, WithTrailingSlash) {
    // A slash added here would turn the empty relative path into the root directory.
    EXPECT_EQ("", withTrailingSlash(""));
    EXPECT_EQ("data/", withTrailingSlash("data"));
    EXPECT_EQ("data/", withTrailingSlash("data/"));
}

TEST(Wildcard, WindowsRules) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // Case is ignored, "?" takes exactly one character, and a final ".*" also accepts a name
    // without a dot ("README", "x"), while a final "." has to be there. The last row ends in b
    // where the pattern wants c: a matcher that tries every split between the stars would need
    // very long to say no.
    const Case cases[] = {
        {"a.txt", "*.*", true},        {"README", "*.*", true},     {".hidden", "*.*", true},
        {"a.txt", "*.txt", true},      {"a.TXT", "*.txt", true},    {"a.txt.bak", "*.txt", false},
        {"atxt", "*.txt", false},      {"abc", "a?c", true},        {"ac", "a?c", false},
        {"abc", "a*", true},           {"abc", "*c", true},         {"abc", "*", true},
        {"", "*", true},               {"", "?", false},            {"abc", "abc", true},
        {"abc", "ab", false},          {"abc", "a*.*", true},       {"a.b.c", "*.c", true},
        {"x", "x.*", true},            {"x.", "x.", true},          {"x", "x.", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.matches, matchesWildcard(c.name, c.pattern)) << c.name << " ~ " << c.pattern;
    }
}

// A temporary tree with mixed-case names, a symlink loop, a FIFO and a dangling link.
class Listing : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() writes the unique name over the six X's, so this must be a writable array, and
        // root is taken from it afterwards.
        char templ[] = "/tmp/mvlistXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        root = templ;
        for (const char* file : {"a.txt", "B.txt", "b.txt", "sub/c.dat", "Zed/d.txt", "sub/deep/e.txt"}) {
            fs::create_directories((root / file).parent_path());
            std::ofstream(root / file) << "x";
        }
        fs::create_directory_symlink(root, root / "sub/loop");
        fs::create_directory_symlink("../sub", root / "sub/again");
        fs::create_symlink(root / "missing", root / "dangling");
        ASSERT_EQ(0, mkfifo((root / "fifo").c_str(), 0600));
    }
    // remove_all() deletes symlinks without following them, so the loops don't trap it.
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
};

TEST_F(Listing, RecursiveSortedAndLoopsEnd) {
    // Sorted without regard to case: byte order would put Zed before sub. The FIFO, the dangling
    // link and the two links back into the tree add nothing.
    const Paths expected = {"a.txt", "B.txt", "b.txt", "sub/c.dat", "sub/deep/e.txt", "Zed/d.txt"};
    EXPECT_EQ(expected, listFiles(root.string(), true, ".*"));
    EXPECT_EQ(expected, listFiles(root.string() + "/", true, ".*"));
}

TEST_F(Listing, PatternsAndDepth) {
    EXPECT_EQ((Paths{"a.txt", "B.txt", "b.txt"}), listFiles(root.string(), false, ".*"));
    // Subdirectories are entered only when their name matches as well.
    EXPECT_EQ((Paths{"a.txt", "B.txt", "b.txt"}), listFiles(root.string(), true, ".txt"));
    // sub/c.dat would match, but sub itself doesn't, so it is never reached.
    EXPECT_EQ(Paths{}, listFiles(root.string(), true, ".dat"));
    EXPECT_EQ((Paths{"B.txt", "b.txt"}), listFiles(root.string(), true, "b.txt"));
    EXPECT_EQ(Paths{}, listFiles((root / "nowhere").string(), true, ".*"));
}

TEST_F(Listing, RelativeToWorkingDirectory) {
    const fs::path previous = fs::current_path();
    fs::current_path(root / "sub");
    mvDirectoryAliases aliases;
    const Paths listed = listFiles("", true, ".*", &aliases);
    // Put back before the checks: TearDown() deletes this directory, and later tests share the
    // setting.
    fs::current_path(previous);
    // "again" leads back to sub itself; "loop" to the root, whose "sub" was entered before.
    EXPECT_EQ((Paths{"c.dat", "deep/e.txt", "loop/a.txt", "loop/B.txt", "loop/b.txt", "loop/Zed/d.txt"}),
              listed);
    // Maps each skipped directory path to the one under which it was entered first; the empty
    // string is the listed directory itself.
    EXPECT_EQ((mvDirectoryAliases{{"again/", ""}, {"loop/sub/", ""}}), aliases);
}

TEST(Clipboard, InProcessStoreWithoutVideo) {
    EXPECT_TRUE(setClipboardText("copied text"));
    EXPECT_EQ("copied text", getClipboardText());
    // The explicit length keeps all eight bytes, zero included; the text comes back only up to
    // that zero.
    EXPECT_TRUE(setClipboardText(std::string("cut\0here", 8)));
    EXPECT_EQ("cut", getClipboardText());
}

class HeadlessMessage : public ::testing::Test {
protected:
    void SetUp() override { setHeadless(true); }
    void TearDown() override { setHeadless(false); }
};

TEST_F(HeadlessMessage, ScriptOutputGoesToStandardOutput) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    showMessage("hello world", "Script output");
    EXPECT_EQ("hello world\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST_F(HeadlessMessage, OtherCaptionsGoToStandardError) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    showMessage("shader failed", "Error");
    showMessage("no caption");
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("Error: shader failed\nno caption\n", testing::internal::GetCapturedStderr());
}

TEST(Headless, NoDisplayMeansHeadless) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Copied because changing the environment may invalidate what getenv() returned; the pointers
    // serve later only to tell unset from set.
    const std::string savedDisplay = display ? display : "";
    const std::string savedWayland = wayland ? wayland : "";
    setHeadless(false);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_TRUE(isHeadless());
    setenv("DISPLAY", ":99", 1);
    EXPECT_FALSE(isHeadless());
    setHeadless(true);
    EXPECT_TRUE(isHeadless());
    setHeadless(false);
    if (display) setenv("DISPLAY", savedDisplay.c_str(), 1); else unsetenv("DISPLAY");
    // Needs no else: the variable was unset above and not set since.
    if (wayland) setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
}
