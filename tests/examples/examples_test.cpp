// The examples run headless as a user would start them, from a copy of their folder (nothing is
// written into the source tree): each prints what it promises, draws a frame that is not blank,
// and ends at once on Esc.
#include <png.h>
#include <unistd.h>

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
    std::vector<std::string> promised; // lines standard output must hold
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
        {"first_game", "first-game", "", "ground.model", "--frames 60 --step 0.05 -i init.script",
         {"landed at y 0.781"}, "landed at"},
    };
    return table;
}

std::string sourceDir() {
    const char* dir = std::getenv("MV_SOURCE_DIR");
    return dir ? dir : "";
}

// The example's folder copied alone to a temporary folder outside the repository (the engine
// finds its shipped data itself), its model made.
fs::path prepare(const ExampleCase& example, const std::string& run) {
    const fs::path dir = fs::temp_directory_path() / ("mv_example_" + std::to_string(getpid()) + "_" + run);
    fs::remove_all(dir);
    const std::string source = sourceDir();
    std::string command = "cp -RL '" + source + "/examples/" + example.folder + "' '" + dir.string() + "'";
    if (*example.extras) command += " && cp -RL '" + source + "/tests/examples/" + example.extras + "/.' '" + dir.string() + "'";
    if (*example.model) {
        const fs::path tool = fs::path(std::getenv("MV_ENGINE")).parent_path() / "tools" / "mvmakemodel";
        command += " && '" + tool.string() + "' '" + (dir / example.model).string() + ".txt' '" +
                   (dir / example.model).string() + "' >/dev/null";
    }
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dir;
}

int runEngine(const fs::path& dir, const std::string& args) {
    const std::string command = "cd '" + dir.string() + "' && '" + std::getenv("MV_ENGINE") + "' --headless " + args +
                                " >stdout.txt 2>stderr.txt";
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
    for (const std::string& line : example.promised) EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\n" << out;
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

} // namespace
