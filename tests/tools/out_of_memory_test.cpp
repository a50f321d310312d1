// Every data tool that the system refuses memory ends with its name and the engine's message
// for it, exit code 2, and writes nothing. Each runs in a shell of its own under a limit on its
// address space (ulimit -v): just under the smallest limit its work passes (found by halving, to
// 4 KB), so that the work runs out at its last step wherever that lies, and for the work that
// scales with its arguments (a tone or a mesh at the tools' bounds) under 150 MB. Without the
// sanitizers only: AddressSanitizer maps terabytes of shadow memory at start, which no such limit
// allows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mvMemoryReserve.h"
#include "support/mvTempDirectory.h"

#include "platform/mvSanitizers.h"

namespace {

namespace fs = std::filesystem;

const char* const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// A limit far below what a tone or a mesh at the tools' bounds takes (128 MB of samples, 4
// million vertices), far above what a tool takes to start.
constexpr long LARGE_WORK_LIMIT_KB = 150 * 1024;

struct Result {
    int exitCode = -1;
    std::string out, err;
};

class ToolOutOfMemory : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef MV_ADDRESS_SANITIZER
        GTEST_SKIP() << "a limit on the address space leaves AddressSanitizer no room to start";
#endif
        if (!std::getenv("MV_ENGINE")) GTEST_SKIP() << "MV_ENGINE is not set";
        fs::create_directory("in");
        writeBytes("in/model.txt", "object A\n  mesh 1\n    box 1 1 1\n");
        writeBytes("in/grid.txt", "object A\n  mesh 1\n    grid 2000 2000\n");
    }

    // Runs the tool in an empty folder out under a limit of limitKb on its address space.
    Result run(const std::string& tool, const std::vector<std::string>& arguments, long limitKb) {
        fs::remove_all("out");
        fs::create_directory("out");
        const std::string path = (fs::path(std::getenv("MV_ENGINE")).parent_path() / "tools" / tool).string();
        std::string command = "cd out && (ulimit -v " + std::to_string(limitKb) + " && exec '" + path + "'";
        for (const std::string& argument : arguments) command += " '" + argument + "'";
        command += ") >../out.txt 2>../err.txt </dev/null; echo $? >../code.txt";
        EXPECT_EQ(0, std::system(command.c_str()));
        return {std::atoi(readBytes("code.txt").c_str()), readBytes("out.txt"), readBytes("err.txt")};
    }

    // The largest limit, to 4 KB, under which the tool's work does not pass.
    long limitJustUnder(const std::string& tool, const std::vector<std::string>& arguments) {
        long fails = 0, passes = 1 << 20; // 1 GB
        EXPECT_EQ(0, run(tool, arguments, passes).exitCode) << "the work fails under 1 GB";
        while (passes - fails > 4) {
            const long middle = (fails + passes) / 2;
            (run(tool, arguments, middle).exitCode == 0 ? passes : fails) = middle;
        }
        return fails;
    }

    mvTempDirectory directory;
};

TEST_F(ToolOutOfMemory, EachToolEndsWithItsMessageAndWritesNothing) {
    struct Case {
        const char* tool;
        std::vector<std::string> arguments; // run in the folder out
        bool largeWork;                     // under LARGE_WORK_LIMIT_KB, else just under what it takes
    };
    const Case cases[] = {
        {"mvmakesound", {"tone.wav", "wav", "rate=8000", "channels=8", "seconds=1048"}, true},
        {"mvmakemodel", {"../in/grid.txt", "grid.model"}, true},
        {"mvmakesound", {"tone.wav", "wav"}, false},
        {"mvmakesound", {"tone.ogg", "ogg"}, false},
        {"mvmaketexture", {"clouds.dds", "clouds"}, false},
        {"mvmakefont", {FONT, "font"}, false},
        {"mvmakemodel", {"../in/model.txt", "box.model"}, false},
        {"mvreference", {"--dict"}, false},
    };
    for (const Case& c : cases) {
        if (!fs::exists(FONT) && std::string(c.tool) == "mvmakefont") continue;
        std::string line = c.tool;
        for (const std::string& argument : c.arguments) line += " " + argument;
        SCOPED_TRACE(line);
        const long limit = c.largeWork ? LARGE_WORK_LIMIT_KB : limitJustUnder(c.tool, c.arguments);
        SCOPED_TRACE("ulimit -v " + std::to_string(limit));
        const Result result = run(c.tool, c.arguments, limit);
        EXPECT_EQ(EXIT_OUT_OF_MEMORY, result.exitCode);
        EXPECT_EQ(std::string(c.tool) + ": " + MSG_OUT_OF_MEMORY + "\n", result.err);
        EXPECT_EQ("", result.out);
        EXPECT_TRUE(fs::is_empty("out")) << "written: " << fs::directory_iterator("out")->path();
    }
}

} // namespace
