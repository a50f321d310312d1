// The font tool writes a font's atlas and its glyph table together: when either cannot be
// written, both keep what they held, so a glyph table never describes another atlas.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "support/mvEndingSignals.h"
#include "support/mvPlainUser.h"
#include "support/mvSignalledRun.h"
#include "support/mvTempDirectory.h"

namespace {

namespace fs = std::filesystem;

const std::string FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string EARLIER_ATLAS = "an earlier atlas";
const std::string EARLIER_TABLE = "an earlier glyph table";

class MakeFont : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MV_ENGINE")) GTEST_SKIP() << "MV_ENGINE is not set";
        if (!fs::exists(FONT)) GTEST_SKIP() << FONT << " is not installed";
        // Others may pass through the test's folder to the font's.
        fs::permissions(directory.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }

    // Runs "mvmakefont FONT font" as user after the shell commands before; its exit code, with
    // what it printed in printed.
    int run(uid_t user, const std::string& before) {
        const std::string tool = (fs::path(std::getenv("MV_ENGINE")).parent_path() / "tools" / "mvmakefont").string();
        const std::string command = before + " exec '" + tool + "' '" + FONT + "' font";
        int ends[2];
        if (pipe(ends) != 0) return -1;
        const int status = runAs(user, [&] {
            close(ends[0]);
            dup2(ends[1], STDOUT_FILENO);
            dup2(ends[1], STDERR_FILENO);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            return 127;
        });
        close(ends[1]);
        printed.clear();
        char buffer[256];
        for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, size_t(got));
        close(ends[0]);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    mvTempDirectory directory;
    std::string printed;
};

TEST_F(MakeFont, WritesTheAtlasAndTheGlyphTableBothOrNeither) {
    const uid_t plain = plainUser();
    const uid_t self = geteuid();
    struct Case {
        const char* name;
        uid_t user;                          // who runs the tool
        std::function<void()> makeTrap;      // what stands in the way, in the folder font
        std::string before;                  // shell commands run before the tool
        const char* message;                 // what the tool says; null: it writes both
    };
    const Case cases[] = {
        {"nothing in the way", self, [] {}, "", nullptr},
        // A full disk (a file size limit): the atlas, a megabyte, does not fit; the table would.
        {"no room for the atlas", self, [] {}, "trap '' XFSZ; ulimit -f 16;",
         "cannot write font/normal.dds: File too large"},
        {"a folder in place of the glyph table", self,
         [] {
             fs::remove("font/normal.font");
             fs::create_directories("font/normal.font/kept");
         },
         "", "cannot write font/normal.font: Is a directory"},
        // The user may write the atlas and the folder, not the glyph table.
        {"a glyph table the user may not write", plain,
         [plain] {
             if (canGiveFilesAway()) {
                 ASSERT_EQ(0, chown("font", plain, plain));
                 ASSERT_EQ(0, chown("font/normal.dds", plain, plain));
             }
             fs::permissions("font/normal.font", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         "", "cannot write font/normal.font: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory("font");
        writeBytes("font/normal.dds", EARLIER_ATLAS);
        writeBytes("font/normal.font", EARLIER_TABLE);
        c.makeTrap();
        const int exitCode = run(c.user, c.before);
        if (!c.message) {
            EXPECT_EQ(0, exitCode) << printed;
            EXPECT_EQ(1048704u, fs::file_size("font/normal.dds"));
            EXPECT_EQ(4112u, fs::file_size("font/normal.font"));
        } else {
            EXPECT_EQ(1, exitCode);
            EXPECT_NE(std::string::npos, printed.find(c.message)) << printed;
            EXPECT_EQ(EARLIER_ATLAS, readBytes("font/normal.dds"));
            if (fs::is_regular_file("font/normal.font")) {
                EXPECT_EQ(EARLIER_TABLE, readBytes("font/normal.font"));
            }
        }
        EXPECT_FALSE(holdsTemporaryFile("font"));
        fs::remove_all("font");
    }
}

// A signal that would end the tool while it writes ends it with the atlas and the glyph table
// both as they were, or both new: once the files are being put in place, the signal waits until
// both are.
TEST_F(MakeFont, ASignalLeavesBothOldOrBothNew) {
    if (!canHoldSystemCalls()) {
        GTEST_SKIP() << "this system holds no system calls for a test (seccomp user notification, Linux 6.0)";
    }
    const std::string tool = (fs::path(std::getenv("MV_ENGINE")).parent_path() / "tools" / "mvmakefont").string();
    const auto isStagedSync = [](const mvWriteCall& call) {
        return call.kind == mvWriteCall::Fsync && call.file.ends_with(".tmp");
    };
    struct Case {
        const char* moment;
        bool tableLinked;  // the glyph table has a second name, so it is written into itself
        int stagedSync;    // the sync of the staged file the signal comes at (1 or 2); 0: the table's room
        bool bothNew;
    };
    const Case cases[] = {
        {"as the first file is synced beside", false, 1, false},
        {"as the second file is synced beside", false, 2, false},
        {"as the glyph table written into itself takes its room", true, 0, true},
    };
    for (const Case& c : cases) {
        for (const int signal : {SIGTERM, SIGQUIT, SIGRTMAX}) {
            SCOPED_TRACE(std::string(c.moment) + ", " + signalName(signal));
            fs::create_directory("font");
            writeBytes("font/normal.dds", EARLIER_ATLAS);
            writeBytes("font/normal.font", EARLIER_TABLE);
            if (c.tableLinked) fs::create_hard_link("font/normal.font", "font/other name");
            const std::string table = fs::weakly_canonical(fs::absolute("font/normal.font")).string();
            int syncs = 0;
            const mvSignalledRun run = runSignalledAt({tool, FONT, "font"}, signal, [&](const mvWriteCall& call) {
                if (c.stagedSync == 0) return call.kind == mvWriteCall::Fallocate && call.file == table;
                return isStagedSync(call) && ++syncs == c.stagedSync;
            });
            ASSERT_TRUE(run.sent) << "the write never came";
            EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == signal) << run.status;
            if (c.bothNew) {
                EXPECT_EQ(1048704u, fs::file_size("font/normal.dds"));
                EXPECT_EQ(4112u, fs::file_size("font/normal.font"));
            } else {
                EXPECT_EQ(EARLIER_ATLAS, readBytes("font/normal.dds"));
                EXPECT_EQ(EARLIER_TABLE, readBytes("font/normal.font"));
            }
            EXPECT_FALSE(holdsTemporaryFile("font"));
            fs::remove_all("font");
        }
    }
}

}  // namespace
