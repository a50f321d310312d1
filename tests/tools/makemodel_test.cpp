// The model tool as a user runs it: counts out of range stop it at once with the line, and its
// output replaces a file only once written whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/mvFileTraps.h"
#include "support/mvTempDirectory.h"

namespace {

namespace fs = std::filesystem;

class MakeModel : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MV_ENGINE")) GTEST_SKIP() << "MV_ENGINE is not set";
    }

    // Runs the tool on description (written to model.txt) with the shell commands before it;
    // its exit code, with what it printed in output.
    int run(const std::string& description, const std::string& output, const std::string& before = "") {
        writeBytes("model.txt", description);
        const fs::path tool = fs::path(std::getenv("MV_ENGINE")).parent_path() / "tools" / "mvmakemodel";
        const std::string command =
            "{ (" + before + " exec '" + tool.string() + "' model.txt '" + output + "') 2>&1; echo \"exit $?\"; } | cat >printed.txt";
        EXPECT_EQ(0, std::system(command.c_str()));
        printed = readBytes("printed.txt");
        const size_t at = printed.rfind("exit ");
        return at == std::string::npos ? -1 : std::atoi(printed.c_str() + at + 5);
    }

    // Each line, after a grid that fills a mesh to its last vertex, fails with the limit.
    void expectAFullMeshRefuses(const std::vector<std::string>& lines) {
        for (const std::string& last : lines) {
            SCOPED_TRACE(last);
            EXPECT_EQ(1, run("object A\n  mesh 1\n    grid 2047 2047\n    " + last + "\n", "out.model"));
            EXPECT_NE(std::string::npos, printed.find("model.txt: line 4: a mesh holds at most 4194304 vertices"))
                << printed;
            EXPECT_FALSE(fs::exists("out.model"));
        }
    }

    mvTempDirectory directory;
    std::string printed;
};

TEST_F(MakeModel, CountsOutOfRangeAreRefusedWithTheirLine) {
    struct Case {
        const char* description;
        const char* message;
    };
    const Case cases[] = {
        {"object A\n  mesh 1\n    grid -1 5\n", "line 3: grid cells must be a whole number from 1 to 65535, not -1"},
        {"object A\n  mesh 1\n    grid 100000 100000\n",
         "line 3: grid cells must be a whole number from 1 to 65535, not 100000"},
        {"object A\n  mesh 1\n    grid 60000 60000\n", "line 3: a mesh holds at most 4194304 vertices"},
        {"object A\n  mesh 1\n    grid 2 nan\n", "line 3: grid cells must be a whole number from 1 to 65535, not nan"},
        {"object A\n  mesh 1\n    cylinder -5 1 1\n",
         "line 3: cylinder sides must be a whole number from 3 to 65535, not -5"},
        {"object A\n  mesh 1\n    cylinder 2.5 1 1\n",
         "line 3: cylinder sides must be a whole number from 3 to 65535, not 2.5"},
        {"object A\n  mesh 1\n    box 1 1 1\n    skin -1\n",
         "line 4: skin records must be a whole number from 0 to 65535, not -1"},
        {"object A\n  mesh 1\n    grid 30 30\n    skin 65535\n",
         "line 4: the skin's records take more than 268435456 bytes"},
        {"nest -1 object A\n", "line 1: nest levels must be a whole number from 1 to 1048576, not -1"},
        {"nest 1e12 object A\n", "line 1: nest levels must be a whole number from 1 to 1048576, not 1e12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(1, run(c.description, "out.model"));
        EXPECT_NE(std::string::npos, printed.find(std::string("model.txt: ") + c.message)) << printed;
        EXPECT_FALSE(fs::exists("out.model"));
    }
}

// Every vertex counts: a mesh full to the last one (2048 x 2048) takes no box, quad or vertex
// line more, where boxes and quads went past the limit without end. Each full mesh costs seconds
// in the sanitizer build: the box shows it there, the others in the Long suite.
TEST_F(MakeModel, AFullMeshTakesNoBoxMore) { expectAFullMeshRefuses({"box 1 1 1"}); }

class LongMakeModel : public MakeModel {};

TEST_F(LongMakeModel, AFullMeshTakesNoQuadOrVertexMore) { expectAFullMeshRefuses({"quad 1 1", "vertex 0 0 0"}); }

// A full disk (a file size limit of 0 for the tool alone) keeps the file that was there; a stand-in
// for /dev/full made here is refused before anything is written.
TEST_F(MakeModel, AFailedWriteLeavesThePathAsItWas) {
    writeBytes("kept.model", "an earlier model");
    EXPECT_EQ(1, run("object A\n  mesh 1\n    box 1 1 1\n", "kept.model", "trap '' XFSZ; ulimit -f 0;"));
    EXPECT_NE(std::string::npos, printed.find("cannot write kept.model: File too large")) << printed;
    EXPECT_EQ("an earlier model", readBytes("kept.model"));
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        EXPECT_NE(".tmp", entry.path().extension()) << entry.path();
    }

    if (makeStandInDevice("full")) {
        EXPECT_EQ(1, run("object A\n", "full"));
        EXPECT_NE(std::string::npos, printed.find("cannot write full: not a regular file")) << printed;
        EXPECT_TRUE(fs::is_character_file("full"));
    }
}

// The longest name a folder takes is written, and a signal that ends the tool while it writes
// (a file size limit passed, whose signal is left at its default) leaves the earlier file and
// no temporary one.
TEST_F(MakeModel, WritesAnyNameAndLeavesNothingBehindWhenKilled) {
    struct Case {
        const char* name;
        std::string output;
        const char* before;  // shell commands run before the tool
        int exitCode;        // as the shell reports it: 153 is SIGXFSZ's
    };
    const Case cases[] = {
        {"longest_name", std::string(249, 'n') + ".model", "", 0},
        {"killed_by_size_limit", "kept.model", "ulimit -f 1;", 153},
    };
    const std::string description = "object A\n  mesh 1\n    grid 30 30\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(c.output, "an earlier model");
        EXPECT_EQ(c.exitCode, run(description, c.output, c.before)) << printed;
        if (c.exitCode == 0) {
            EXPECT_LT(1000u, readBytes(c.output).size());
        } else {
            EXPECT_EQ("an earlier model", readBytes(c.output));
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
            EXPECT_NE(".tmp", entry.path().extension()) << entry.path();
        }
        fs::remove(c.output);
    }
}

}  // namespace
