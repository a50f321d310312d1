// The executable's --screenshot switch: a script opens a 320 x 240 window, and the PNG holds the
// last frame shown, whose every pixel is the window's background colour.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/mvFileTraps.h"
#include "support/mvPngPixels.h"
#include "support/mvPlainUser.h"

namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// A fresh directory with the fallback texture the window's texture cache loads.
fs::path makeWorkDir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("mv_shot_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "textures");
    const char* source = std::getenv("MV_SOURCE_DIR");
    if (source) fs::copy_file(fs::path(source) / "data/textures/default.dds", dir / "textures/default.dds");
    return dir;
}

// Runs the engine headless in dir; its exit code.
int runEngine(const fs::path& dir, const std::string& args) {
    const std::string command = "cd '" + dir.string() + "' && '" + std::getenv("MV_ENGINE") +
                                "' --headless --step 0.05 " + args + " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// Every pixel of the PNG, or an empty list when it cannot be read.
std::vector<Rgb> readPng(const fs::path& path, uint32_t& width, uint32_t& height) {
    const std::vector<uint8_t> bytes = readPngRgb(path.string(), width, height);
    std::vector<Rgb> pixels;
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
    return pixels;
}

std::string windowScript(Rgb background, const std::string& ending) {
    return "$w = new_window(OPENGL);\n"
           "$w.fullscreen = false;\n"
           "$w.width = 320;\n"
           "$w.height = 240;\n"
           "$w.background = color(" + std::to_string(background.r) + ", " + std::to_string(background.g) +
           ", " + std::to_string(background.b) + ");\n"
           "if (!$w.init()) { print('init failed'); }\n" + ending;
}

class Screenshot : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MV_ENGINE")) GTEST_SKIP() << "MV_ENGINE is not set";
    }
};

} // namespace

TEST_F(Screenshot, HoldsTheBackgroundOfTheLastFrame) {
    struct Case {
        const char* name;
        Rgb background;
        std::string ending; // how the run ends
        std::string args;
    };
    const Case cases[] = {
        {"frames", {18, 52, 86}, "", "--frames 3"},
        {"extremes", {255, 0, 1}, "", "--frames 2"},
        // Quit ends the run at the next window update, before that frame is cleared: the
        // frame before it is the last one shown, with the background of that time.
        {"quit", {200, 100, 50},
         "$t = timer(0.1);\nevent $t : timeout { $w.background = color(1, 2, 3); quit(); return false; }\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = makeWorkDir(c.name);
        // The start script's own handlers end with it: the window lives in a loaded script.
        writeText(dir / "window.script", windowScript(c.background, c.ending));
        writeText(dir / "shot.script", "load('window.script');\n");
        EXPECT_EQ(0, runEngine(dir, c.args + " --screenshot shot.png -i shot.script"))
            << readText(dir / "stderr.txt");
        EXPECT_EQ("", readText(dir / "stdout.txt"));
        uint32_t width = 0, height = 0;
        const std::vector<Rgb> pixels = readPng(dir / "shot.png", width, height);
        ASSERT_EQ(320u, width) << readText(dir / "stderr.txt");
        ASSERT_EQ(240u, height);
        size_t wrong = 0;
        for (const Rgb& pixel : pixels) wrong += !(pixel == c.background);
        EXPECT_EQ(0u, wrong) << "first pixel " << pixels[0].r << "," << pixels[0].g << "," << pixels[0].b;
        fs::remove_all(dir);
    }
}

TEST_F(Screenshot, WithoutAWindowNothingIsWritten) {
    const fs::path dir = makeWorkDir("none");
    writeText(dir / "empty.script", "print('no window');\n");
    EXPECT_EQ(0, runEngine(dir, "--frames 2 --screenshot shot.png -i empty.script"));
    EXPECT_FALSE(fs::exists(dir / "shot.png"));
    EXPECT_NE(std::string::npos, readText(dir / "stderr.txt").find("mvengine: No frame was drawn for \"shot.png\""))
        << readText(dir / "stderr.txt");
    fs::remove_all(dir);
}

// A frame that was drawn but cannot be written fails the run, with the system's reason.
TEST_F(Screenshot, AFrameThatCannotBeWrittenFailsTheRun) {
    struct Case {
        const char* name;
        const char* path;
        const char* reason;
    };
    const Case cases[] = {
        {"no_folder", "missing/shot.png", "No such file or directory"},
        {"a_folder", "taken.png", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = makeWorkDir(c.name);
        fs::create_directory(dir / "taken.png");
        writeText(dir / "window.script", windowScript({1, 2, 3}, ""));
        EXPECT_EQ(73, runEngine(dir, std::string("--frames 2 --screenshot ") + c.path + " -i window.script"));
        const std::string error = readText(dir / "stderr.txt");
        EXPECT_NE(std::string::npos, error.find(std::string("mvengine: Could not write \"") + c.path + "\""))
            << error;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        fs::remove_all(dir);
    }
}

// Whatever was at the path stays when the frame cannot be written there: a device node (a stand-in
// for /dev/full made in the test's folder) is refused before anything is written, and so is the
// pipe a link to /dev/stdout leads to; a screenshot that a full disk keeps from being rewritten
// is kept. The disk is made full for the engine alone (a file size limit of 0), so its messages
// go through a pipe to the output file.
TEST_F(Screenshot, WhatWasAtThePathStays) {
    enum class At { Device, Screenshot, LinkToOutput };
    struct Case {
        const char* name;
        At at;                // what is at shot.png
        const char* limit;    // shell commands run before the engine
        const char* message;  // part of the output
    };
    const Case cases[] = {
        {"device", At::Device, "", "mvengine: Could not write \"shot.png\": not a regular file"},
        {"full_disk", At::Screenshot, "trap '' XFSZ; ulimit -f 0;",
         "mvengine: Could not write \"shot.png\": File too large"},
        {"link_to_output_pipe", At::LinkToOutput, "", "mvengine: Could not write \"shot.png\": not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = makeWorkDir(c.name);
        if (c.at == At::Device && !makeStandInDevice(dir / "shot.png")) {
            fs::remove_all(dir);
            continue;  // no device nodes may be made here
        }
        if (c.at == At::Screenshot) writeText(dir / "shot.png", "an earlier screenshot");
        if (c.at == At::LinkToOutput) fs::create_symlink("/dev/stdout", dir / "shot.png");
        writeText(dir / "window.script", windowScript({1, 2, 3}, ""));
        const std::string command = "cd '" + dir.string() + "' && { (" + c.limit + " exec '" +
                                    std::getenv("MV_ENGINE") +
                                    "' --headless --step 0.05 --frames 2 --screenshot shot.png -i window.script) "
                                    "2>&1; echo \"exit $?\"; } | cat >output.txt";
        ASSERT_EQ(0, std::system(command.c_str()));
        const std::string output = readText(dir / "output.txt");
        EXPECT_NE(std::string::npos, output.find(c.message)) << output;
        EXPECT_NE(std::string::npos, output.find("exit 73")) << output;
        switch (c.at) {
        case At::Device: EXPECT_TRUE(fs::is_character_file(dir / "shot.png")); break;
        case At::Screenshot: EXPECT_EQ("an earlier screenshot", readText(dir / "shot.png")); break;
        case At::LinkToOutput: EXPECT_TRUE(fs::is_symlink(dir / "shot.png")); break;
        }
        fs::remove_all(dir);
    }
}

// A screenshot is written as a careful editor saves, and only where the user may write: run as a
// plain user, who owns the folder shots/ and the file in it.
TEST_F(Screenshot, WritesWhatThePlainUserMayWrite) {
    struct Case {
        const char* name;
        std::string shot;    // in shots/
        mode_t fileMode;     // of an earlier screenshot there; 0: none
        mode_t folderMode;
        const char* reason;  // why it is refused; null: written
    };
    const Case cases[] = {
        {"read_only", "shot.png", 0444, 0755, "Permission denied"},
        {"folder_not_writable", "shot.png", 0644, 0555, nullptr},
        {"longest_name", std::string(251, 'n') + ".png", 0, 0755, nullptr},
    };
    const uid_t user = plainUser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = makeWorkDir(c.name);
        writeText(dir / "window.script", windowScript({1, 2, 3}, ""));
        const fs::path shot = dir / "shots" / c.shot;
        fs::create_directory(dir / "shots");
        if (c.fileMode != 0) {
            writeText(shot, "an earlier screenshot");
            fs::permissions(shot, fs::perms(c.fileMode));
        }
        if (user != geteuid()) {
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
                ASSERT_EQ(0, lchown(entry.path().c_str(), user, user));
            }
            ASSERT_EQ(0, lchown(dir.c_str(), user, user));
        }
        fs::permissions(dir / "shots", fs::perms(c.folderMode));
        const int status = runAs(user, [&] {
            return runEngine(dir, "--frames 2 --screenshot 'shots/" + c.shot + "' -i window.script");
        });
        ASSERT_TRUE(WIFEXITED(status)) << status;
        const std::string error = readText(dir / "stderr.txt");
        if (c.reason) {
            EXPECT_EQ(73, WEXITSTATUS(status)) << error;
            const std::string message = "Could not write \"shots/" + c.shot + "\": " + c.reason;
            EXPECT_NE(std::string::npos, error.find(message)) << error;
            EXPECT_EQ("an earlier screenshot", readText(shot));
        } else {
            EXPECT_EQ(0, WEXITSTATUS(status)) << error;
            uint32_t width = 0, height = 0;
            EXPECT_EQ(320u * 240u, readPng(shot, width, height).size()) << error;
        }
        fs::permissions(dir / "shots", fs::perms::owner_all);
        for (const fs::directory_entry& entry : fs::directory_iterator(dir / "shots")) {
            EXPECT_NE(".tmp", entry.path().extension()) << entry.path();
        }
        fs::remove_all(dir);
    }
}

TEST_F(Screenshot, NeedsAFileName) {
    const fs::path dir = makeWorkDir("switch");
    EXPECT_EQ(64, runEngine(dir, "--screenshot"));
    EXPECT_NE(std::string::npos, readText(dir / "stderr.txt").find("--screenshot needs a file name"));
    fs::remove_all(dir);
}
