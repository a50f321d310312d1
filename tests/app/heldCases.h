// Runs the engine on a script of a case's own, in a folder of its own: the run must end normally,
// past the case, with clean sanitizers. The cases are scripts that free what the engine is using.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

struct HeldCase {
    std::string name;
    std::string script;
    // The text of keys.script, for cases that load it as a keyset.
    std::string keyset = {};
    // The text of input.txt, replayed as the window's input (--input) when not empty.
    std::string input = {};
    // A text the run must print besides "done" (the handler that frees ran).
    std::string printed = {};
    int32_t frames = 3;
    // More files beside the script: path and text.
    std::vector<std::pair<std::string, std::string>> files = {};
    // Shell commands run before the engine, for it alone (a file size limit standing in for a
    // full disk); its output then goes through pipes.
    std::string limit = {};
    // printed must appear exactly once (the report that frees fired once).
    bool printedOnce = false;
};

inline void PrintTo(const HeldCase& c, std::ostream* out) {
    *out << c.name;
}

// Runs game.script (loaded by the start script, so its handlers stay) for the case's frames at
// 0.05 s each; the case's outcome is the exit code, standard output and standard error. The
// model fixtures the cases use and two images that do not read lie beside the script.
class HeldObjects : public ::testing::TestWithParam<HeldCase> {
protected:
    void SetUp() override {
        if (!std::getenv("MV_ENGINE")) GTEST_SKIP() << "MV_ENGINE is not set";
    }

    static std::string readText(const std::filesystem::path& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void runCase(const HeldCase& c) {
        namespace fs = std::filesystem;
        const fs::path dir = fs::temp_directory_path() / ("mv_held_" + std::to_string(getpid()) + "_" + c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "start.script") << "load('game.script');\n";
        std::ofstream(dir / "game.script") << c.script << "\nprint('done');\n";
        std::ofstream(dir / "keys.script") << c.keyset << "\n";
        // Images that do not read: no image at all, and a header in a format the engine refuses.
        std::ofstream(dir / "broken.dds") << "not an image\n";
        std::ofstream(dir / "dxt2.dds") << "DDS " << std::string(80, ' ') << "DXT2" << std::string(40, ' ');
        for (const auto& [path, text] : c.files) {
            fs::create_directories((dir / path).parent_path());
            std::ofstream(dir / path) << text << "\n";
        }
        if (const char* models = std::getenv("MV_SCRIPT_MODELS")) {
            for (const char* file : {"skeleton/arm.mesh", "skeleton/arm.skel", "scene_load/companion.mesh",
                                     "scene_load/broken.mesh", "scene_load/ranges.mesh",
                                     "scene_load/plain.mesh", "physics_events/ground.model"}) {
                std::error_code ignored;
                fs::copy_file(fs::path(models) / file, dir / fs::path(file).filename(), ignored);
            }
        }
        std::string input;
        if (!c.input.empty()) {
            std::ofstream(dir / "input.txt") << c.input << "\n";
            input = " --input input.txt";
        }
        const std::string engine = "'" + std::string(std::getenv("MV_ENGINE")) + "' --headless --frames " +
                                   std::to_string(c.frames) + " --step 0.05" + input + " -i start.script";
        std::string command = "cd '" + dir.string() + "' && " + engine + " >stdout.txt 2>stderr.txt";
        if (!c.limit.empty())
            command = "cd '" + dir.string() + "' && { { (" + c.limit + " exec " + engine +
                      " 2>&4); echo $? >status.txt; } | cat >stdout.txt; } 4>&1 | cat >stderr.txt; "
                      "exit $(cat status.txt)";
        const int status = std::system(command.c_str());
        const std::string out = readText(dir / "stdout.txt");
        const std::string err = readText(dir / "stderr.txt");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << err;
        EXPECT_NE(out.find("done\n"), std::string::npos) << out;
        if (!c.printed.empty()) {
            EXPECT_NE(out.find(c.printed + "\n"), std::string::npos) << out;
            if (c.printedOnce) {
                EXPECT_EQ(out.find(c.printed + "\n"), out.rfind(c.printed + "\n")) << out;
            }
        }
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
        EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
        fs::remove_all(dir);
    }
};

inline std::string heldCaseName(const ::testing::TestParamInfo<HeldCase>& info) {
    return info.param.name;
}
