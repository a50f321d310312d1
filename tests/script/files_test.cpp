// The plain-file operations behind the script file builtins: the stream registry, reading,
// appending, emptying, removing, listing and trimming.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/mvFileBuiltins.h"
#include "support/mvFileTraps.h"
#include "support/mvTempDirectory.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Checks the file operations against real files, comparing their results with the bytes and
// entries found on disk. Streams go through a registry that hands out a positive number for an
// opened file and 0 for a refusal, and later calls name the stream by that number. The whole-file
// helpers need no handle and report a status, an optional text or a list of names. The registry is
// static and outlives a single test, so the fixture closes what a test left open. Line trimming
// works on strings alone and needs no fixture.
class FileOps : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so no stream is still open when dir goes.
    // Some tests rely on it, leaving a stream open at their end.
    void TearDown() override { mvFileRegistry::closeAll(); }
    mvTempDirectory dir;
};

TEST_F(FileOps, WriteLinesThroughAStreamAndReadThemBack) {
    const int32_t handle = mvFileRegistry::open("out.txt", "w");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(mvFileStatus::Ok, mvFileRegistry::write(handle, "one\n"));
    // Writing nothing succeeds and adds nothing, so the two lines stay adjacent in the file.
    EXPECT_EQ(mvFileStatus::Ok, mvFileRegistry::write(handle, ""));
    EXPECT_EQ(mvFileStatus::Ok, mvFileRegistry::write(handle, "two\n"));
    EXPECT_EQ(mvFileStatus::Ok, mvFileRegistry::close(handle));
    EXPECT_EQ("one\ntwo\n", readBytes("out.txt"));
    EXPECT_EQ("one\ntwo\n", readTextFile("out.txt"));
}

TEST_F(FileOps, UnknownClosedAndForgedHandlesDoNothing) {
    const int32_t handle = mvFileRegistry::open("a.txt", "w");
    ASSERT_GT(handle, 0);
    ASSERT_EQ(mvFileStatus::Ok, mvFileRegistry::close(handle));
    // The last entry is a handle that was valid until it was closed, so it must now be refused
    // like the made-up ones.
    for (const int32_t bad : {0, -1, 12345, INT32_MAX, INT32_MIN, handle}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(mvFileStatus::NoStream, mvFileRegistry::write(bad, "x"));
        EXPECT_EQ(mvFileStatus::NoStream, mvFileRegistry::close(bad));
        EXPECT_FALSE(mvFileRegistry::isOpen(bad));
    }
    // Opening with "w" left the file empty; an "x" here would mean that a refused write still
    // reached it.
    EXPECT_EQ("", readBytes("a.txt"));
}

TEST_F(FileOps, HandlesAreNeverReused) {
    const int32_t first = mvFileRegistry::open("a.txt", "w");
    mvFileRegistry::close(first);
    const int32_t second = mvFileRegistry::open("a.txt", "a");
    // Numbers only grow here, even for the same file, so an old handle cannot reach a newer
    // stream: closing first again fails and second stays open.
    EXPECT_GT(second, first);
    EXPECT_EQ(mvFileStatus::NoStream, mvFileRegistry::close(first));
    EXPECT_TRUE(mvFileRegistry::isOpen(second));
}

TEST_F(FileOps, StreamModes) {
    writeBytes("exists.txt", "abc");
    struct Case {
        const char* mode;
        bool opens;
    };
    // A mode is r, w or a, then "+" and b or t, with "+" before or after the b. Repeated or
    // misplaced letters are refused, and so are the C library's extensions such as "e", "m" and
    // ",ccs=". An "x" counts only together with w.
    const Case cases[] = {
        {"r", true},   {"w", true},   {"a", true},    {"r+", true},  {"w+", true},
        {"a+", true},  {"rb", true},  {"wb+", true},  {"rt", true},  {"r+b", true},
        {"zz", false}, {"", false},   {"rr", false},  {"r++", false}, {"re", false},
        {"x", false},  {"rx", false}, {"rm", false},  {"r,ccs=UTF-8", false},
        {"bw", false}, {"wxx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The w modes empty the file, so each pass starts from the same content.
        writeBytes("exists.txt", "abc");
        const int32_t handle = mvFileRegistry::open("exists.txt", c.mode);
        EXPECT_EQ(c.opens, handle > 0);
        // For a refused mode this closes handle 0, which merely returns NoStream.
        mvFileRegistry::close(handle);
    }
    EXPECT_EQ(0, mvFileRegistry::open("exists.txt", "wx"));  // exclusive: the file is there
    EXPECT_GT(mvFileRegistry::open("new.txt", "wx"), 0);
    EXPECT_EQ(0, mvFileRegistry::open("missing.txt", "r"));
}

TEST_F(FileOps, AppendModeKeepsTheContent) {
    writeBytes("log.txt", "old\n");
    const int32_t handle = mvFileRegistry::open("log.txt", "a");
    mvFileRegistry::write(handle, "new\n");
    mvFileRegistry::close(handle);
    EXPECT_EQ("old\nnew\n", readBytes("log.txt"));
}

TEST_F(FileOps, OnlyRegularFilesOpen) {
    fs::create_directory("sub");
    // A blocking open of a pipe waits until its other end is opened, so an implementation that
    // opened it that way would hang this test instead of failing it.
    ASSERT_EQ(0, mkfifo("pipe", 0666));
    for (const char* name : {".", "sub", "pipe", "/dev/null", "/dev/zero", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(0, mvFileRegistry::open(name, "r"));
        EXPECT_EQ(0, mvFileRegistry::open(name, "a"));
        // /dev/zero never reaches an end, so reading it whole would not finish; it has to be
        // refused by its kind.
        EXPECT_FALSE(readTextFile(name));
        EXPECT_EQ(mvFileStatus::OpenFailed, appendToFile(name, "x\n"));
        EXPECT_EQ(mvFileStatus::OpenFailed, resetFile(name));
    }
    EXPECT_TRUE(fs::is_directory("sub"));
}

TEST_F(FileOps, UnusualNames) {
    // The system looks up sub before it follows "..", so "sub/../up.txt" opens only if sub exists.
    fs::create_directory("sub");
    // The name holds a two-byte UTF-8 letter, a byte that is never valid UTF-8 and a control
    // character: names must pass through as plain bytes.
    const std::string nonAscii = "caf\xc3\xa9 \xff\x01.txt";
    for (const std::string& name : {std::string("with space.txt"), nonAscii, std::string("sub/../up.txt")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(mvFileStatus::Ok, appendToFile(name, "line\n"));
        EXPECT_EQ("line\n", readTextFile(name));
    }
    EXPECT_TRUE(fs::exists("up.txt"));
    EXPECT_TRUE(fs::exists(nonAscii));

    // A zero byte would cut the name short and name another file.
    const std::string cut("a.txt\0b", 7);
    EXPECT_EQ(0, mvFileRegistry::open(cut, "w"));
    EXPECT_EQ(mvFileStatus::OpenFailed, appendToFile(cut, "x"));
    EXPECT_EQ(mvFileStatus::OpenFailed, resetFile(cut));
    EXPECT_FALSE(fs::exists("a.txt"));
}

TEST_F(FileOps, ReadTextFileCutsAtZeroAndDropsCrBeforeLf) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // Only a CR directly before an LF goes, and in a single pass: "a\r\r\n" loses one CR and keeps
    // "\r\n". An empty file gives an empty text, unlike a missing one, which gives no value.
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {std::string("ab\0cd", 5), "ab"},
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\r", "a\rb\r"},
        {"a\r\r\n", "a\r\n"},
    };
    for (const Case& c : cases) {
        writeBytes("t.txt", c.bytes);
        EXPECT_EQ(c.text, readTextFile("t.txt"));
    }
    EXPECT_FALSE(readTextFile("missing.txt"));
}

TEST_F(FileOps, TenMegabytesRoundTrip) {
    std::string big(10 << 20, 'x');
    // The odd step shares no factor with power-of-two buffer sizes, so line ends fall at shifting
    // places within such blocks. There is no CR or zero byte, so the text read must equal the
    // bytes written.
    for (size_t i = 0; i < big.size(); i += 4093) {
        big[i] = '\n';
    }
    const int32_t handle = mvFileRegistry::open("big.txt", "w");
    ASSERT_EQ(mvFileStatus::Ok, mvFileRegistry::write(handle, big));
    mvFileRegistry::close(handle);
    EXPECT_EQ(big.size(), fs::file_size("big.txt"));
    EXPECT_EQ(big, readTextFile("big.txt"));
    ASSERT_EQ(mvFileStatus::Ok, appendToFile("big.txt", big));
    EXPECT_EQ(2 * big.size(), readTextFile("big.txt")->size());
}

TEST_F(FileOps, ResetCreatesOrEmpties) {
    EXPECT_EQ(mvFileStatus::Ok, resetFile("new.txt"));
    EXPECT_TRUE(fs::exists("new.txt"));
    writeBytes("full.txt", "content");
    EXPECT_EQ(mvFileStatus::Ok, resetFile("full.txt"));
    EXPECT_EQ("", readBytes("full.txt"));
    // Missing parent folders are not created.
    EXPECT_EQ(mvFileStatus::OpenFailed, resetFile("no/such/dir.txt"));
}

TEST_F(FileOps, AppendToFileCreatesAndAppends) {
    EXPECT_EQ(mvFileStatus::Ok, appendToFile("log.txt", "a\n"));
    EXPECT_EQ(mvFileStatus::Ok, appendToFile("log.txt", "b\n"));
    EXPECT_EQ("a\nb\n", readBytes("log.txt"));
    EXPECT_EQ(mvFileStatus::OpenFailed, appendToFile("no/such/dir.txt", "a\n"));
}

TEST_F(FileOps, ReadOnlyDirectoryRefusesNewFiles) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only directories";
    }
    fs::create_directory("locked");
    // Without write permission the folder can be entered and listed, but no entry can be added.
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(mvFileStatus::OpenFailed, resetFile("locked/a.txt"));
    EXPECT_EQ(mvFileStatus::OpenFailed, appendToFile("locked/a.txt", "x"));
    EXPECT_EQ(0, mvFileRegistry::open("locked/a.txt", "w"));
    // Deleting anything inside the folder needs write permission again. The checks above are
    // EXPECTs, so this line runs even when one fails.
    fs::permissions("locked", fs::perms::owner_all);
}

TEST_F(FileOps, RemoveDeletesFilesOnly) {
    writeBytes("gone.txt", "x");
    EXPECT_EQ(mvFileStatus::Ok, removeFile("gone.txt"));
    EXPECT_FALSE(fs::exists("gone.txt"));
    fs::create_directory("emptydir");
    ASSERT_TRUE(makeFifo("fifo"));
    struct Case {
        std::string name;
        int error;
    };
    // The reason is left in errno: a directory gives EISDIR even when empty, while a pipe or a
    // name with a zero byte gives EINVAL.
    const Case cases[] = {
        {"gone.txt", ENOENT}, {std::string("a\0b", 3), EINVAL}, {"", ENOENT},
        {".", EISDIR},        {"emptydir", EISDIR},             {"fifo", EINVAL},
    };
    for (const Case& c : cases) {
        // Clears the previous case's error, which could otherwise pass for this one's.
        errno = 0;
        EXPECT_EQ(mvFileStatus::RemoveFailed, removeFile(c.name)) << c.name;
        EXPECT_EQ(c.error, errno) << c.name;
    }
    EXPECT_TRUE(fs::is_directory("emptydir"));
    EXPECT_TRUE(fs::is_fifo("fifo"));
}

TEST_F(FileOps, ReadDirectoryMatchesSortedRegularFiles) {
    // A directory whose name fits the suffix; it must not be listed among the files.
    fs::create_directories("textures/sub.dds");
    for (const char* name : {"textures/b.dds", "textures/A.DDS", "textures/c.png",
                             "textures/noext", "top.txt", "Other.txt"}) {
        writeBytes(name, "");
    }
    struct Case {
        std::string directory;
        std::string suffix;
        Names names;
    };
    // Matching ignores case, so ".dds" finds "A.DDS". The pattern ".*" takes names without a dot
    // too, and "?" stands for one character. An empty directory name lists the top level; a
    // missing directory, a plain file or a name with a zero byte gives an empty list.
    const Case cases[] = {
        {"textures", ".dds", {"A.DDS", "b.dds"}},
        {"textures/", ".dds", {"A.DDS", "b.dds"}},
        {"textures", ".*", {"A.DDS", "b.dds", "c.png", "noext"}},
        {"textures", "?.png", {"c.png"}},
        {"", ".*", {"Other.txt", "top.txt"}},
        {"", ".txt", {"Other.txt", "top.txt"}},
        {"missing", ".*", {}},
        {"top.txt", ".*", {}},
        {std::string("tex\0", 4), ".*", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory + " " + c.suffix);
        EXPECT_EQ(c.names, readDirectory(c.directory, c.suffix));
    }
}

TEST(TrimFirstLines, KeepsTheLastLines) {
    struct Case {
        std::string text;
        int32_t count;
        std::string result;
    };
    // The count is how many lines stay, and zero or less keeps everything. A final newline ends
    // the last line rather than starting an empty one: keeping 2 of "a\nb\nc\n" gives "b\nc\n",
    // and keeping 1 of "\n\n" gives "\n".
    const Case cases[] = {
        {"a\nb\nc\n", 2, "b\nc\n"},
        {"a\nb\nc\n", 1, "c\n"},
        {"a\nb\nc\n", 3, "a\nb\nc\n"},
        {"a\nb\nc\n", 5, "a\nb\nc\n"},
        {"a\nb\nc\n", 0, "a\nb\nc\n"},
        {"a\nb\nc\n", -4, "a\nb\nc\n"},
        {"a\nb\nc", 2, "b\nc"},
        {"a\nb\nc", 1, "c"},
        {"\n", 1, "\n"},
        {"\n\n", 1, "\n"},
        {"", 1, ""},
        {"x", 1, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text) + " " + std::to_string(c.count));
        EXPECT_EQ(c.result, trimFirstLines(c.text, c.count));
    }
}
