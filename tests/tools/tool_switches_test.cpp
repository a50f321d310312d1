// The data tools answer their command line as the engine does: "--help" prints the usage on
// standard output and writes nothing; an unknown switch or a wrong number of arguments is
// refused with what is wrong and the usage on standard error and exit code 64, also writing
// nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/mvTempDirectory.h"

namespace {

namespace fs = std::filesystem;

struct Answer {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class ToolSwitches : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MV_ENGINE")) GTEST_SKIP() << "MV_ENGINE is not set";
        fs::create_directory("work");
        writeBytes("work/model.txt", "object A\n");
    }

    // Runs the tool in the folder work with arguments; what it printed and its exit code.
    Answer run(const std::string& tool, const std::vector<std::string>& arguments) {
        const fs::path path = fs::path(std::getenv("MV_ENGINE")).parent_path() / "tools" / tool;
        std::string command = "cd work && '" + path.string() + "'";
        for (const std::string& argument : arguments) command += " '" + argument + "'";
        command += " >../out.txt 2>../err.txt; echo $? >../code.txt";
        EXPECT_EQ(0, std::system(command.c_str()));
        return {std::atoi(readBytes("code.txt").c_str()), readBytes("out.txt"), readBytes("err.txt")};
    }

    // The names in work other than the description the tools are given.
    static std::vector<std::string> written() {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator("work")) {
            if (entry.path().filename() != "model.txt") names.push_back(entry.path().filename().string());
        }
        return names;
    }

    mvTempDirectory directory;
};

TEST_F(ToolSwitches, HelpPrintsTheUsageAndAnUnknownSwitchIsRefused) {
    struct Case {
        const char* tool;
        std::vector<std::string> arguments;  // a command line the tool would run
    };
    const Case cases[] = {
        {"mvmaketexture", {"out.dds"}},
        {"mvmakefont", {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "font"}},
        {"mvmakesound", {"out.wav", "wav"}},
        {"mvmakemodel", {"model.txt", "out.model"}},
        {"mvreference", {"--dict"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const std::string usage = std::string("Usage: ") + c.tool + " ";

        const Answer help = run(c.tool, {"--help"});
        EXPECT_EQ(0, help.exitCode);
        EXPECT_EQ(0u, help.out.find(usage)) << help.out;
        EXPECT_EQ("", help.err);

        std::vector<std::string> withHelp = c.arguments;
        withHelp.push_back("--help");
        EXPECT_EQ(0, run(c.tool, withHelp).exitCode);

        std::vector<std::string> unknown = c.arguments;
        unknown.push_back("--frame");
        const Answer refused = run(c.tool, unknown);
        EXPECT_EQ(64, refused.exitCode);
        EXPECT_EQ("", refused.out);
        EXPECT_EQ(0u, refused.err.find(std::string(c.tool) + ": unknown switch \"--frame\"\n" + usage)) << refused.err;

        const Answer bare = run(c.tool, {});
        EXPECT_EQ(64, bare.exitCode);
        EXPECT_EQ(0u, bare.err.find(std::string(c.tool) + ": ")) << bare.err;
        EXPECT_NE(std::string::npos, bare.err.find("\n" + usage)) << bare.err;

        EXPECT_TRUE(written().empty()) << written().front();
    }
}

}  // namespace
