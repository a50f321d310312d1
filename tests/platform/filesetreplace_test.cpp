// Files written as a set are all replaced or none: a refused file, a full disk or a file written
// into itself that fails late leaves every file of the set as it was, and no temporary file.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/mvFileSetReplace.h"
#include "support/mvEndingSignals.h"
#include "support/mvFileTraps.h"
#include "support/mvPlainUser.h"
#include "support/mvSignalledRun.h"
#include "support/mvTempDirectory.h"

namespace {

namespace fs = std::filesystem;

const std::string SMALL = "a new first file";
// Longer than the size limit of the cases that fill the disk.
const std::string LARGE(3000, 'n');

bool holdsTemporaryFile() {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(".")) {
        if (entry.path().extension() == ".tmp") return true;
    }
    return false;
}

mode_t modeOf(const char* path) {
    struct stat info{};
    stat(path, &info);
    return info.st_mode & 07777;
}

class FileSetWrite : public ::testing::Test {
protected:
    mvTempDirectory directory;
};

TEST_F(FileSetWrite, WritesEveryFileOrNone) {
    struct Case {
        const char* name;
        std::function<void()> make;  // the folder before the write; a.txt holds "old a"
        rlim_t sizeLimit;            // a full disk
        const char* failed;          // the path reported; null: written
        std::function<void()> check;
    };
    const Case cases[] = {
        {"an existing file and a new one", [] { chmod("a.txt", 0640); }, RLIM_INFINITY, nullptr,
         [] {
             EXPECT_EQ(SMALL, readBytes("a.txt"));
             EXPECT_EQ(0640u, modeOf("a.txt"));
             EXPECT_EQ(LARGE, readBytes("b.txt"));
         }},
        {"no room for the second", [] { writeBytes("b.txt", "old b"); }, 1024, "b.txt",
         [] { EXPECT_EQ("old b", readBytes("b.txt")); }},
        {"a folder in place of the second", [] { fs::create_directories("b.txt/kept"); }, RLIM_INFINITY, "b.txt",
         [] { EXPECT_TRUE(fs::exists("b.txt/kept")); }},
        // The second has another name, so it is written into itself after the first was renamed
        // into place: its failure takes the first back.
        {"the second written in place fails",
         [] {
             writeBytes("b.txt", "old b");
             fs::create_hard_link("b.txt", "b-link.txt");
         },
         1024, "b.txt",
         [] {
             EXPECT_EQ("old b", readBytes("b.txt"));
             EXPECT_EQ(2u, fs::hard_link_count("b.txt"));
         }},
        {"a link to the second", [] {
             writeBytes("real-b.txt", "old b");
             fs::create_symlink("real-b.txt", "b.txt");
         },
         RLIM_INFINITY, nullptr,
         [] {
             EXPECT_EQ(SMALL, readBytes("a.txt"));
             EXPECT_TRUE(fs::is_symlink("b.txt"));
             EXPECT_EQ(LARGE, readBytes("real-b.txt"));
         }},
        {"a dangling link as the second", [] { fs::create_symlink("made-b.txt", "b.txt"); }, RLIM_INFINITY, nullptr,
         [] {
             EXPECT_TRUE(fs::is_symlink("b.txt"));
             EXPECT_EQ(LARGE, readBytes("made-b.txt"));
         }},
        // The target made for the link goes again with the set.
        {"no room behind a dangling link", [] { fs::create_symlink("made-b.txt", "b.txt"); }, 1024, "b.txt",
         [] {
             EXPECT_TRUE(fs::is_symlink("b.txt"));
             EXPECT_FALSE(fs::exists("made-b.txt"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory("set");
        fs::current_path("set");
        writeBytes("a.txt", "old a");
        c.make();
        std::string failed;
        std::string reason;
        bool written = false;
        {
            const mvFileSizeLimit limit(c.sizeLimit);
            written = replaceFileSet({{"a.txt", SMALL}, {"b.txt", LARGE}}, failed, reason);
        }
        EXPECT_EQ(c.failed == nullptr, written) << failed << ": " << reason;
        if (c.failed) {
            EXPECT_EQ(c.failed, failed);
            EXPECT_EQ("old a", readBytes("a.txt"));
        }
        c.check();
        EXPECT_FALSE(holdsTemporaryFile());
        fs::current_path("..");
        fs::remove_all("set");
    }
}

// A file mounted over its name (as containers mount their settings) takes no rename: it is
// written into itself, beside the renamed ones.
TEST_F(FileSetWrite, AFileMountedOverItsNameIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    writeBytes("a.txt", "old a");
    writeBytes("source.txt", "old b");
    writeBytes("b.txt", "hidden");
    const fs::path folder = directory.path();
    const int status = runAs(0, [&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount((folder / "source.txt").c_str(), (folder / "b.txt").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return 2;
        }
        std::string failed;
        std::string reason;
        return replaceFileSet({{"a.txt", SMALL}, {"b.txt", LARGE}}, failed, reason) ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace may be made here";
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(SMALL, readBytes("a.txt"));
    EXPECT_EQ(LARGE, readBytes("source.txt"));
    EXPECT_EQ("hidden", readBytes("b.txt"));
    EXPECT_FALSE(holdsTemporaryFile());
}

// A signal sent to the whole process while a set is written, and taken by another thread of the
// writer that blocks nothing (as an audio library's mixer), leaves the set all old while its
// files are staged and all new once they are put in place (the second is written into itself,
// having another name). So does the engine's second quit signal.
TEST_F(FileSetWrite, ASignalInAnyThreadLeavesTheSetAllOldOrAllNew) {
    if (!canHoldSystemCalls()) {
        GTEST_SKIP() << "this system holds no system calls for a test (seccomp user notification, Linux 6.0)";
    }
    struct Case {
        std::string name;
        int signal;
        bool secondQuit;  // the engine's quit handlers, a first quit signal raised before the write
        bool placing;     // sent as the second file takes its room; else as the first is synced beside
    };
    std::vector<Case> cases;
    for (const int signal : {SIGHUP, SIGQUIT, SIGRTMAX}) {
        cases.push_back({signalName(signal) + " staged", signal, false, false});
        cases.push_back({signalName(signal) + " placing", signal, false, true});
    }
    cases.push_back({"engine_second_SIGTERM staged", SIGTERM, true, false});
    cases.push_back({"engine_second_SIGTERM placing", SIGTERM, true, true});
    const fs::path first = directory.path() / "a.txt";
    const fs::path second = directory.path() / "b.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(first, "old a");
        writeBytes(second, "old b");
        fs::create_hard_link(second, directory.path() / "b-link.txt");
        const mvSignalledRun run = runSignalledAt(
            [&] {
                startSignalTaker(c.secondQuit ? c.signal : 0);
                std::string failed;
                std::string reason;
                return replaceFileSet({{first.string(), SMALL}, {second.string(), LARGE}}, failed, reason) ? 0 : 1;
            },
            c.signal, [&](const mvWriteCall& call) {
                if (c.placing) return call.kind == mvWriteCall::Fallocate && call.file == second.string();
                return call.kind == mvWriteCall::Fsync && call.file.ends_with(".tmp");
            });
        ASSERT_TRUE(run.sent) << "the write never came";
        EXPECT_EQ(1u, run.takers.size());
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.signal) << run.status;
        EXPECT_EQ(c.placing ? SMALL : "old a", readBytes(first));
        EXPECT_EQ(c.placing ? LARGE : "old b", readBytes(second));
        EXPECT_FALSE(holdsTemporaryFile());
        fs::remove(directory.path() / "b-link.txt");
    }
}

}  // namespace
