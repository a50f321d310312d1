// The examples run headless as a user would start them, from a copy of their folder (nothing is
// written into the source tree): each prints what it promises, draws a frame that is not blank,
// and ends at once on Esc. The examples hold real files, and the first game is heard landing.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct ExampleCase {
    const char* name;
    const char* folder;       // under examples/
    const char* extras;       // a folder under tests/examples/ copied beside it, or ""
    const char* model;        // a model made from <model>.txt by the model tool, or ""
    const char* args;         // the engine's arguments
    std::vector<std::string> promised; // texts standard output must hold
    const char* late;         // a line printed only well after frame 3, or "": absent after Esc
};

void PrintTo(const ExampleCase& example, std::ostream* out) { *out << example.name; }

const std::vector<ExampleCase>& cases() {
    static const std::vector<ExampleCase> table = {
        {"physics", "physics", "", "ground.model", "--frames 640 --step 0.015625 -i pile.script",
         {"dropped 6 bodies", "crate 0 rests at (-1.50, 0.500, 0.000000)", "ball 5 rests at (1.50, 0.500, 3.60)"},
         "rests at"},
        {"animation", "animation", "animation", "", "--frames 70 --step 0.05 -i check.script",
         {"Arm with 1 render items; skeleton arm", "after the first fade: mvengine animation: waving"},
         "after the first fade"},
        // The game shows its news in the window title, which check.script prints.
        {"first_game", "first-game", "first-game", "ground.model", "--frames 60 --step 0.05 -i check.script",
         {", landed at y 0.781\n"}, "landed at"},
    };
    return table;
}

std::string sourceDir() {
    const char* dir = std::getenv("MV_SOURCE_DIR");
    return dir ? dir : "";
}

// The example's folder copied alone to a temporary folder outside the repository, as a user
// copies it (the engine finds its shipped data itself), its model made.
fs::path prepare(const ExampleCase& example, const std::string& run) {
    const fs::path dir = fs::temp_directory_path() / ("mv_example_" + std::to_string(getpid()) + "_" + run);
    fs::remove_all(dir);
    const std::string source = sourceDir();
    std::string command = "cp -R '" + source + "/examples/" + example.folder + "' '" + dir.string() + "'";
    if (*example.extras) command += " && cp -RL '" + source + "/tests/examples/" + example.extras + "/.' '" + dir.string() + "'";
    if (*example.model) {
        const fs::path tool = fs::path(std::getenv("MV_ENGINE")).parent_path() / "tools" / "mvmakemodel";
        command += " && '" + tool.string() + "' '" + (dir / example.model).string() + ".txt' '" +
                   (dir / example.model).string() + "' >/dev/null";
    }
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dir;
}

// Runs the engine headless in dir; environment is put before the command.
int runEngine(const fs::path& dir, const std::string& args, const std::string& environment = "") {
    const std::string command = "cd '" + dir.string() + "' && " + environment + " '" + std::getenv("MV_ENGINE") +
                                "' --headless " + args + " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The number of distinct colours in the PNG; 0 when it cannot be read.
size_t colourCount(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return 0;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) return 0;
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) colours.insert(bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2]);
    return colours.size();
}

class Example : public ::testing::TestWithParam<ExampleCase> {
protected:
    void SetUp() override {
        if (!std::getenv("MV_ENGINE") || sourceDir().empty()) GTEST_SKIP() << "MV_ENGINE or MV_SOURCE_DIR is not set";
    }
};

TEST_P(Example, PrintsWhatItPromisesAndDraws) {
    const ExampleCase& example = GetParam();
    const fs::path dir = prepare(example, example.name);
    ASSERT_EQ(runEngine(dir, std::string(example.args) + " --screenshot shot.png"), 0) << readText(dir / "stderr.txt");
    const std::string out = readText(dir / "stdout.txt");
    for (const std::string& text : example.promised) EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    EXPECT_EQ(readText(dir / "stderr.txt").find("rror"), std::string::npos) << readText(dir / "stderr.txt");
    // A blank frame is one colour; a drawn scene has many.
    EXPECT_GT(colourCount(dir / "shot.png"), 8u);
    fs::remove_all(dir);
}

TEST_P(Example, EscQuits) {
    const ExampleCase& example = GetParam();
    const fs::path dir = prepare(example, std::string(example.name) + "_esc");
    std::ofstream(dir / "esc.input") << "3 down Esc\n4 up Esc\n";
    ASSERT_EQ(runEngine(dir, std::string(example.args) + " --input esc.input"), 0) << readText(dir / "stderr.txt");
    EXPECT_EQ(readText(dir / "stdout.txt").find(example.late), std::string::npos) << readText(dir / "stdout.txt");
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Examples, Example, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<ExampleCase>& info) { return info.param.name; });

// A copied link would name a file the copy does not have.
TEST(Examples, HoldOnlyRealFiles) {
    if (sourceDir().empty()) GTEST_SKIP() << "MV_SOURCE_DIR is not set";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(sourceDir()) / "examples"))
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
}

// The largest sample, -1 to 1, of a 16-bit stereo WAV file that OpenAL Soft's wave output wrote,
// and the time of the first sample above level (seconds; -1 when none is).
struct Loudness {
    float peak = 0;
    double onset = -1;
};

Loudness measureWave(const fs::path& path, float level) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto u32 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24); };
    Loudness loudness;
    for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + u32(at + 4)) {
        if (std::string(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at) + 4) != "data") continue;
        const size_t end = std::min(bytes.size(), at + 8 + size_t(u32(at + 4)));
        for (size_t i = at + 8; i + 2 <= end; i += 2) {
            const float sample = std::fabs(float(int16_t(bytes[i] | bytes[i + 1] << 8)) / 32768);
            loudness.peak = std::max(loudness.peak, sample);
            if (loudness.onset < 0 && sample > level) loudness.onset = double((i - at - 8) / 4) / 44100;
        }
        break;
    }
    return loudness;
}

// The first game recorded through OpenAL Soft's wave output, its frames paced to real time: the
// landing chime is heard, and nothing before it.
TEST(FirstGame, IsHeardLanding) {
    if (!std::getenv("MV_ENGINE") || sourceDir().empty()) GTEST_SKIP() << "MV_ENGINE or MV_SOURCE_DIR is not set";
    const ExampleCase& game = cases().back();
    const fs::path dir = prepare(game, "heard");
    std::ofstream(dir / "wave.conf") << "[general]\nchannels=stereo\nfrequency=44100\nsample-type=int16\n"
                                        "hrtf=false\ndither=false\noutput-limiter=false\n[wave]\nfile="
                                     << (dir / "heard.wav").string() << "\n";
    ASSERT_EQ(runEngine(dir, "--frames 60 --step 0.05 -i paced.script",
                        "ALSOFT_DRIVERS=wave ALSOFT_CONF='" + (dir / "wave.conf").string() + "'"),
              0)
        << readText(dir / "stderr.txt");
    EXPECT_EQ(readText(dir / "stderr.txt"), "");
    const Loudness loudness = measureWave(dir / "heard.wav", 0.01f);
    EXPECT_GT(loudness.peak, 0.1f);
    // The box lands after about a second of its fall.
    EXPECT_GT(loudness.onset, 0.5);
    fs::remove_all(dir);
}

} // namespace
