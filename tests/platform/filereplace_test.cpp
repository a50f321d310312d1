// Whole-file writes keep what a file is to its users, as a careful editor's save does: what the
// writer may not write is refused, and names, links, owner and attributes stay. Rights decide
// most cases, so the writes run as a plain user (nobody when the tests run as root).
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mvFileReplace.h"
#include "platform/mvMessageQueue.h"
#include "support/mvEndingSignals.h"
#include "support/mvPlainUser.h"
#include "support/mvSignalledRun.h"
#include "support/mvTempDirectory.h"

namespace {

namespace fs = std::filesystem;

const std::string OLD_TEXT = "old";
// Longer than a file size limit of 1 KB, so that a full disk stops it.
const std::string NEW_TEXT(3000, 'n');

struct FileStatus {
    std::string bytes;  // as contentOf gives them
    uid_t owner = 0;
    mode_t mode = 0;
    nlink_t links = 0;
};

// What a file holds, "new" for NEW_TEXT.
std::string contentOf(const fs::path& path) {
    const std::string bytes = readBytes(path);
    return bytes == NEW_TEXT ? "new" : bytes;
}

FileStatus statusOf(const fs::path& path) {
    struct stat info{};
    if (stat(path.c_str(), &info) != 0) return {};
    return {contentOf(path), info.st_uid, mode_t(info.st_mode & 07777), info.st_nlink};
}

void expectFile(const fs::path& path, const std::string& content, uid_t owner, mode_t mode) {
    const FileStatus status = statusOf(path);
    EXPECT_EQ(content, status.bytes);
    EXPECT_EQ(owner, status.owner);
    EXPECT_EQ(mode, status.mode);
}

// A file of text with mode, given to owner.
void makeFile(const fs::path& path, const std::string& text, mode_t mode, uid_t owner) {
    writeBytes(path, text);
    ASSERT_EQ(0, chmod(path.c_str(), mode));
    if (owner != geteuid()) {
        ASSERT_EQ(0, lchown(path.c_str(), owner, owner));
    }
}

// Writes NEW_TEXT to path as user in a child, under a file size limit when one is given (a
// full disk; SIGXFSZ ignored). The reason of a refusal, "" when written, null when the child
// did not end normally.
std::optional<std::string> writeAs(uid_t user, const fs::path& path, rlim_t sizeLimit) {
    int ends[2];
    if (pipe(ends) != 0) return std::nullopt;
    const int status = runAs(user, [&] {
        close(ends[0]);
        if (sizeLimit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = sizeLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::string reason;
        const bool written = replaceFileContent(path, NEW_TEXT, reason);
        if (!written && !reason.empty()) (void)!write(ends[1], reason.data(), reason.size());
        return written ? 0 : 1;
    });
    close(ends[1]);
    std::string reason;
    char buffer[256];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) {
        reason.append(buffer, size_t(got));
    }
    close(ends[0]);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return std::nullopt;
    return WEXITSTATUS(status) == 0 ? "" : reason.empty() ? "(no reason)" : reason;
}

// Names of temporary files left anywhere in folder.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".tmp") found.push_back(entry.path().filename().string());
    }
    return found;
}

class WholeFileWrite : public ::testing::Test {
protected:
    void SetUp() override {
        // Others may pass through the test's folder to the one written in.
        fs::permissions(directory.path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    mvTempDirectory directory;
};

}  // namespace

TEST_F(WholeFileWrite, KeepsWhatTheFileIs) {
    const uid_t plain = plainUser();
    using FolderStep = std::function<void(const fs::path& folder, uid_t writer, uid_t other)>;
    struct Case {
        const char* name;
        bool byRoot;          // root writes a plain user's file, else the plain user writes
        bool needsOthers;     // a file of a user other than the writer
        FolderStep make;      // the folder's content
        std::string written;  // the path written, in the folder
        rlim_t sizeLimit;     // a full disk
        const char* reason;   // why it is refused; null: written
        FolderStep check;     // what holds afterwards
    };
    const std::string longName(255, 'n');
    std::vector<Case> cases = {
        {"read_only", false, false,
         [](const fs::path& f, uid_t w, uid_t) { makeFile(f / "a.txt", OLD_TEXT, 0444, w); }, "a.txt",
         RLIM_INFINITY, "Permission denied",
         [](const fs::path& f, uid_t w, uid_t) { expectFile(f / "a.txt", OLD_TEXT, w, 0444); }},
        {"folder_not_writable", false, false,
         [](const fs::path& f, uid_t w, uid_t) {
             makeFile(f / "a.txt", OLD_TEXT, 0640, w);
             chmod(f.c_str(), 0555);
         },
         "a.txt", RLIM_INFINITY, nullptr,
         [](const fs::path& f, uid_t w, uid_t) { expectFile(f / "a.txt", "new", w, 0640); }},
        {"folder_not_writable_new_file", false, false,
         [](const fs::path& f, uid_t, uid_t) { chmod(f.c_str(), 0555); }, "b.txt", RLIM_INFINITY,
         "Permission denied", [](const fs::path& f, uid_t, uid_t) { EXPECT_FALSE(fs::exists(f / "b.txt")); }},
        {"longest_name", false, false,
         [&](const fs::path& f, uid_t w, uid_t) { makeFile(f / longName, OLD_TEXT, 0640, w); }, longName,
         RLIM_INFINITY, nullptr,
         [&](const fs::path& f, uid_t, uid_t) {
             EXPECT_EQ("new", contentOf(f / longName));
             EXPECT_EQ(0640u, statusOf(f / longName).mode);
         }},
        {"longest_name_new_file", false, false, [](const fs::path&, uid_t, uid_t) {}, longName, RLIM_INFINITY,
         nullptr, [&](const fs::path& f, uid_t, uid_t) { EXPECT_EQ("new", contentOf(f / longName)); }},
        {"hard_link", false, false,
         [](const fs::path& f, uid_t w, uid_t) {
             makeFile(f / "a.txt", OLD_TEXT, 0644, w);
             fs::create_hard_link(f / "a.txt", f / "b.txt");
         },
         "a.txt", RLIM_INFINITY, nullptr,
         [](const fs::path& f, uid_t, uid_t) {
             EXPECT_EQ("new", contentOf(f / "b.txt"));
             EXPECT_EQ(2u, statusOf(f / "a.txt").links);
         }},
        // A full disk stops a write into the file before a byte of it changes.
        {"hard_link_full_disk", false, false,
         [](const fs::path& f, uid_t w, uid_t) {
             makeFile(f / "a.txt", OLD_TEXT, 0644, w);
             fs::create_hard_link(f / "a.txt", f / "b.txt");
         },
         "a.txt", 1024, "File too large",
         [](const fs::path& f, uid_t, uid_t) {
             EXPECT_EQ(OLD_TEXT, contentOf(f / "b.txt"));
             EXPECT_EQ(2u, statusOf(f / "a.txt").links);
         }},
        // Links are followed from the folder of each link; the last one's target is made.
        {"dangling_links", false, false,
         [](const fs::path& f, uid_t w, uid_t) {
             fs::create_directory(f / "sub");
             fs::create_symlink("sub/b.txt", f / "a.txt");
             fs::create_symlink("../made.txt", f / "sub" / "b.txt");
             lchown((f / "sub").c_str(), w, w);
         },
         "a.txt", RLIM_INFINITY, nullptr,
         [](const fs::path& f, uid_t, uid_t) {
             EXPECT_EQ("new", contentOf(f / "made.txt"));
             EXPECT_TRUE(fs::is_symlink(f / "a.txt"));
             EXPECT_TRUE(fs::is_symlink(f / "sub" / "b.txt"));
         }},
        // A target made for a dangling link goes again when the write fails.
        {"dangling_link_full_disk", false, false,
         [](const fs::path& f, uid_t, uid_t) { fs::create_symlink("made.txt", f / "a.txt"); }, "a.txt", 1024,
         "File too large",
         [](const fs::path& f, uid_t, uid_t) {
             EXPECT_FALSE(fs::exists(f / "made.txt"));
             EXPECT_TRUE(fs::is_symlink(f / "a.txt"));
         }},
        {"attributes", false, false,
         [](const fs::path& f, uid_t w, uid_t) {
             makeFile(f / "a.txt", OLD_TEXT, 0644, w);
             setxattr((f / "a.txt").c_str(), "user.note", "kept", 4, 0);
         },
         "a.txt", RLIM_INFINITY, nullptr,
         [](const fs::path& f, uid_t, uid_t) {
             EXPECT_EQ("new", contentOf(f / "a.txt"));
             char value[8] = {};
             EXPECT_EQ(4, getxattr((f / "a.txt").c_str(), "user.note", value, sizeof value));
             EXPECT_STREQ("kept", value);
         }},
        {"another_users_file", false, true,
         [](const fs::path& f, uid_t, uid_t o) { makeFile(f / "a.txt", OLD_TEXT, 0666, o); }, "a.txt",
         RLIM_INFINITY, nullptr,
         [](const fs::path& f, uid_t, uid_t o) { expectFile(f / "a.txt", "new", o, 0666); }},
        {"root_writes_a_users_file", true, true,
         [](const fs::path& f, uid_t, uid_t o) { makeFile(f / "a.txt", OLD_TEXT, 0640, o); }, "a.txt",
         RLIM_INFINITY, nullptr,
         [](const fs::path& f, uid_t, uid_t o) { expectFile(f / "a.txt", "new", o, 0640); }},
    };
    // Where the system guards links in shared folders (fs.protected_symlinks), a link another
    // user put in a sticky folder does not lead root's write where it points, as it leads no open.
    if (readBytes("/proc/sys/fs/protected_symlinks").starts_with("1")) {
        cases.push_back({"link_in_a_shared_folder", true, true,
                         [](const fs::path& f, uid_t w, uid_t o) {
                             makeFile(f / "kept.txt", OLD_TEXT, 0644, w);
                             fs::create_directory(f / "shared");
                             chmod((f / "shared").c_str(), 01777);
                             fs::create_symlink("../kept.txt", f / "shared" / "a.txt");
                             lchown((f / "shared" / "a.txt").c_str(), o, o);
                         },
                         "shared/a.txt", RLIM_INFINITY, "Permission denied",
                         [](const fs::path& f, uid_t w, uid_t) { expectFile(f / "kept.txt", OLD_TEXT, w, 0644); }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.byRoot || c.needsOthers) && !canGiveFilesAway()) {
            std::printf("%s: skipped, the tests do not run as root\n", c.name);
            continue;
        }
        const uid_t writer = c.byRoot ? 0 : plain;
        const uid_t other = c.byRoot ? plain : 0;
        const fs::path folder = directory.path() / c.name;
        fs::create_directory(folder);
        // The folder is the writer's; a case may take its rights away.
        if (writer != geteuid()) {
            ASSERT_EQ(0, lchown(folder.c_str(), writer, writer));
        }
        c.make(folder, writer, other);
        const std::optional<std::string> reason = writeAs(writer, folder / c.written, c.sizeLimit);
        ASSERT_TRUE(reason.has_value());
        EXPECT_EQ(c.reason ? c.reason : "", *reason);
        c.check(folder, writer, other);
        chmod(folder.c_str(), 0755);
        EXPECT_EQ(std::vector<std::string>(), leftovers(folder));
    }
}

// A file mounted over another name, as containers mount their settings, takes no rename: it is
// written in place.
TEST_F(WholeFileWrite, AFileMountedOverItsNameIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    const fs::path source = directory.path() / "source.txt";
    const fs::path mounted = directory.path() / "mounted.txt";
    writeBytes(source, OLD_TEXT);
    writeBytes(mounted, "hidden");
    const int status = runAs(0, [&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(source.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return 2;
        }
        std::string reason;
        return replaceFileContent(mounted, NEW_TEXT, reason) ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace may be made here";
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ("new", contentOf(source));
    EXPECT_EQ("hidden", contentOf(mounted));
    EXPECT_EQ(std::vector<std::string>(), leftovers(directory.path()));
}

namespace {

volatile std::sig_atomic_t signalToRaise = 0;
void raiseTheSignal(int) { std::raise(signalToRaise); }

}  // namespace

// A signal that ends the process while it writes removes the temporary file, for every signal
// the system has that ends a process: a program whose signals are at their default action
// (the tools) ends by it, the path as it was; in the engine the first SIGINT or SIGTERM asks the
// run to end and lets the write finish, one more than a second later ends it. The signal comes
// from within the write: it passes a file size limit, whose signal raises the one of the case.
// Written through a dangling link, the target the write made goes too: the link dangles as
// before.
TEST_F(WholeFileWrite, ASignalThatEndsTheWriterLeavesNoTemporaryFile) {
    struct Case {
        std::string name;
        int signal;
        int earlierSignal;  // 0, or raised more than a second before the write: the engine's first quit signal
        bool quitHandlers;  // the engine's: the first signal asks the run to end, a later one ends it
        bool throughLink;   // kept.txt is a link to the missing made.txt
    };
    std::vector<Case> cases;
    for (const int signal : signalsThatEndAProcess()) {
        const bool quits = signal == SIGINT || signal == SIGTERM;
        for (const bool link : {false, true}) {
            const std::string way = link ? "link_" : "";
            cases.push_back({way + signalName(signal), signal, 0, false, link});
            cases.push_back({way + "engine_" + signalName(signal), signal, quits ? signal : 0, true, link});
            if (quits) cases.push_back({way + "engine_first_" + signalName(signal), signal, 0, true, link});
        }
    }
    ASSERT_LT(60u, cases.size());  // the real-time signals among them
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = directory.path() / c.name;
        fs::create_directory(folder);
        if (c.throughLink) {
            fs::create_symlink("made.txt", folder / "kept.txt");
        } else {
            writeBytes(folder / "kept.txt", OLD_TEXT);
        }
        const int status = runAs(geteuid(), [&] {
            std::signal(c.signal, SIG_DFL);
            if (c.quitHandlers) installQuitSignalHandlers();
            if (c.earlierSignal != 0) {
                std::raise(c.earlierSignal);
                // Signals within a second of the first are the same request.
                std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            }
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            signalToRaise = c.signal;
            std::signal(SIGXFSZ, c.signal == SIGXFSZ ? SIG_DFL : raiseTheSignal);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 1024;
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string reason;
            replaceFileContent((folder / "kept.txt").string(), NEW_TEXT, reason);
            return 0;
        });
        const bool asksToQuit = c.quitHandlers && c.earlierSignal == 0 && (c.signal == SIGINT || c.signal == SIGTERM);
        if (asksToQuit) {
            // The write goes on to its end, and fails there as the size limit wants.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        }
        if (c.throughLink) {
            EXPECT_TRUE(fs::is_symlink(folder / "kept.txt"));
            EXPECT_FALSE(fs::exists(folder / "made.txt"));
        } else {
            EXPECT_EQ(OLD_TEXT, contentOf(folder / "kept.txt"));
        }
        EXPECT_EQ(std::vector<std::string>(), leftovers(folder));
    }
}

// A write into the file itself (it has a second hard link) finishes before a signal acts, also
// when another thread of the writer, one that blocks nothing (as an audio library's mixer), is
// the one the system gives the signal: sent to the whole process as the write takes its room.
// So does the engine's second SIGINT or SIGTERM, which otherwise ends the run at once.
TEST_F(WholeFileWrite, AWriteInPlaceFinishesWhicheverThreadTakesTheSignal) {
    if (!canHoldSystemCalls()) {
        GTEST_SKIP() << "this system holds no system calls for a test (seccomp user notification, Linux 6.0)";
    }
    struct Case {
        std::string name;
        int signal;
        bool secondQuit;  // the engine's quit handlers, a first quit signal raised before the write
    };
    std::vector<Case> cases;
    for (const int signal : signalsThatEndAProcess()) cases.push_back({signalName(signal), signal, false});
    cases.push_back({"engine_second_SIGINT", SIGINT, true});
    cases.push_back({"engine_second_SIGTERM", SIGTERM, true});
    const fs::path file = directory.path() / "kept.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(file, OLD_TEXT);
        fs::create_hard_link(file, directory.path() / "other name");
        const mvSignalledRun run = runSignalledAt(
            [&] {
                startSignalTaker(c.secondQuit ? c.signal : 0);
                std::string reason;
                return replaceFileContent(file.string(), NEW_TEXT, reason) ? 0 : 1;
            },
            c.signal, [&](const mvWriteCall& call) {
                return call.kind == mvWriteCall::Fallocate && call.file == file.string();
            });
        ASSERT_TRUE(run.sent) << "the write never came";
        EXPECT_EQ(1u, run.takers.size());
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.signal) << run.status;
        EXPECT_EQ("new", contentOf(file));
        fs::remove(directory.path() / "other name");
    }
}
