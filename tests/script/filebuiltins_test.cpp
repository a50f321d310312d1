// The file builtins as scripts call them: argument counts, results and messages.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "script/mvFileBuiltins.h"
#include "support/mvScriptRunner.h"
#include "support/mvTempDirectory.h"

namespace fs = std::filesystem;

class FileBuiltins : public ::testing::Test {
protected:
    void TearDown() override { mvFileRegistry::closeAll(); }
    mvTempDirectory dir;
};

TEST_F(FileBuiltins, StreamsAndWholeFiles) {
    expectScriptCases({
        {"$h = open('o.txt', 'w'); writeLine($h, 'a'); write($h, ''); write($h, 3);"
         "writeLine($h, 'b'); close($h); print(file('o.txt'));",
         "a\n3b\n"},
        {"appendLine('log.txt', 'one'); appendLine('log.txt', 2); print(file('log.txt'));",
         "one\n2\n"},
        {"appendLine('r.txt', 'x'); reset('r.txt'); reset('n.txt');"
         "print(file('r.txt') + '|' + file('n.txt') + '|');",
         "||"},
        {"appendLine('gone.txt', 'x'); remove('gone.txt'); remove('gone.txt'); file('gone.txt');",
         "", {"Cannot remove file \"gone.txt\": No such file or directory",
              "Cannot open file \"gone.txt\": No such file or directory"}},
        {"print(trimFirstLines('a' + endl + 'b' + endl + 'c' + endl, 2));", "b\nc\n"},
    });
}

TEST_F(FileBuiltins, HostileHandlesDoNothing) {
    expectScriptCases({
        {"$h = open('h.txt', 'w'); write($h, 'kept'); close($h); close($h);"
         "write($h, 'x'); writeLine($h, 'x'); write(0, 'x'); write(-1, 'x'); write(12345, 'x');"
         "close(0); close(-1); close(12345); close('h.txt'); print(file('h.txt'));",
         "kept"},
    });
}

// Each failure names the file and the system's reason.
TEST_F(FileBuiltins, FailuresAreReportedWithTheNameAndTheReason) {
    fs::create_directory("sub");
    writeBytes("zero.txt", std::string("AB\0CD", 5));
    expectScriptCases({
        {"print(open('x.txt', 'zz'));", "", {"Cannot open file \"x.txt\" (zz): Invalid argument"}},
        {"open('no/dir.txt', 'w');", "", {"Cannot open file \"no/dir.txt\" (w): No such file or directory"}},
        {"print(file('.'));", "", {"Cannot open file \".\": Is a directory"}},
        {"file('sub');", "", {"Cannot open file \"sub\": Is a directory"}},
        {"appendLine('no/dir.txt', 'a');", "", {"Cannot open file \"no/dir.txt\": No such file or directory"}},
        {"reset('sub');", "", {"Cannot open file \"sub\": Is a directory"}},
        // remove deletes files only, and says why it did not.
        {"remove('missing.txt');", "", {"Cannot remove file \"missing.txt\": No such file or directory"}},
        {"remove('.'); remove('sub');", "",
         {"Cannot remove file \".\": Is a directory", "Cannot remove file \"sub\": Is a directory"}},
        // A zero byte ends the text, and the bytes after it are not lost in silence.
        {"print(file('zero.txt'));", "AB", {"File \"zero.txt\" holds a zero byte: its text ends at byte 2 of 5"}},
        // A stream opened for reading takes no writes.
        {"appendLine('in.txt', 'a'); $h = open('in.txt', 'r'); write($h, 'b'); close($h); print(file('in.txt'));",
         "a\n", {"Cannot write file \"in.txt\": Bad file descriptor"}},
    });
    EXPECT_TRUE(fs::is_directory("sub"));
}

TEST_F(FileBuiltins, WrongArgumentCountsDoNothing) {
    expectScriptCases({
        {"print(open('a.txt')); appendLine('a.txt'); reset(); reset('a.txt', 1);"
         "print(file()); print(readdir('.', '.*', 1)); print(trimFirstLines('a'));"
         "print('end');",
         "end"},
    });
    EXPECT_FALSE(fs::exists("a.txt"));
}

TEST_F(FileBuiltins, ReaddirListsSortedMatches) {
    fs::create_directories("textures/sub");
    for (const char* name : {"textures/b.dds", "textures/A.dds", "textures/c.png", "top.txt"}) {
        writeBytes(name, "");
    }
    expectScriptCases({
        {"foreach (readdir('textures', '.dds')) print($_);", "A.dds|b.dds"},
        {"$l = readdir('textures'); print($l.count()); print($l['2']);", "3|c.png"},
        {"foreach (readdir()) print($_);", "top.txt"},
        {"print(readdir('missing').count());", "0"},
    });
}

// Writes fail beyond a file-size limit (EFBIG, with SIGXFSZ ignored), like writes to a full
// disk: the failure is reported by the call that meets it, whether that is the write itself
// or the flush when the stream is closed.
class FileWriteFailures : public FileBuiltins {
protected:
    static constexpr rlim_t limit = 1000;
    void SetUp() override {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &previous));
        rlimit limited = previous;
        limited.rlim_cur = limit;
        ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
    }
    void TearDown() override {
        mvFileRegistry::closeAll();
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

TEST_F(FileWriteFailures, EachFailureIsReportedWithItsMessage) {
    expectScriptCases({
        // 1500 bytes fit the stream's buffer: the close's flush meets the limit.
        {"$h = open('a.txt', 'w'); $t = ''; for ($i = 0; $i < 150; $i++) $t += '0123456789';"
         "write($h, $t); print('written'); close($h);",
         "written", {"Cannot write file \"a.txt\": File too large"}},
        // A block larger than the buffer is written at once and fails at once; a closed
        // handle is not reported again.
        {"$h = open('b.txt', 'w'); $t = '0123456789'; for ($i = 0; $i < 10; $i++) $t += $t;"
         "writeLine($h, $t); close($h); close($h);",
         "", {"Cannot write file \"b.txt\": File too large"}},
        {"$t = '0123456789'; for ($i = 0; $i < 7; $i++) $t += $t; appendLine('c.txt', $t);"
         "appendLine('c.txt', 'short');",
         "", {"Cannot write file \"c.txt\": File too large", "Cannot write file \"c.txt\": File too large"}},
    });
    EXPECT_EQ(limit, fs::file_size("a.txt"));
}
