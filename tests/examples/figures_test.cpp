// The figures of the documents come out of the commands printed beside them: each command runs
// as a reader would run it after `make demo` (in a copy of its folder, without a display), and
// its picture matches the committed one within a small tolerance. The guide's count of "contact"
// events is checked the same way against the run it describes, and its mistake examples against
// the files and reports of the script test that runs them.
//
// With MV_UPDATE_FIGURES=1 the tests write what the commands make into the source tree instead
// of comparing (scripts/update-doc-figures).
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct Figure {
    const char* name;
    const char* document;  // the file that prints the command and shows the picture
    const char* image;     // the committed picture
    const char* folder;    // where the command runs, in the clone
    const char* model;     // a model made from <model>.txt in the folder first, or ""
    const char* command;   // as the document prints it
    const char* output;    // what the command writes, relative to the folder
};

void PrintTo(const Figure& figure, std::ostream* out) { *out << figure.name; }

const std::vector<Figure>& figures() {
    static const std::vector<Figure> table = {
        {"first_game", "docs/guide.md", "docs/first-game.png", "examples/first-game", "ground.model",
         "../../build-demo/mvengine --headless --frames 60 --step 0.05 --screenshot shot.png -i init.script",
         "shot.png"},
        {"player", "docs/vehicles.md", "docs/player.png", ".", "",
         "scripts/run-demo build-demo -i player.script --input player.input --frames 200 --step 0.02 "
         "--screenshot ../../docs/player.png",
         "docs/player.png"},
        {"demo_night", "docs/demo.md", "docs/demo-night.png", ".", "",
         "scripts/run-demo build-demo --frames 14 --step 0.05 --screenshot ../../docs/demo-night.png",
         "docs/demo-night.png"},
        {"demo", "docs/demo.md", "docs/demo.png", ".", "",
         "scripts/run-demo build-demo --frames 180 --step 0.05 --screenshot ../../docs/demo.png", "docs/demo.png"},
        {"airplane", "docs/demo.md", "docs/airplane.png", ".", "",
         "scripts/run-demo build-demo --frames 8 --step 0.05 --screenshot ../../docs/airplane.png",
         "docs/airplane.png"},
        {"gui", "docs/gui.md", "docs/gui.png", ".", "",
         "scripts/run-demo build-demo -i gui.script --input gui.input --frames 80 --step 0.05 "
         "--screenshot ../../docs/gui.png",
         "docs/gui.png"},
        {"animation", "docs/models.md", "docs/animation.png", "examples/animation", "",
         "../../build-demo/mvengine --headless --frames 30 --step 0.05 --screenshot arm.png -i init.script",
         "arm.png"},
    };
    return table;
}

// Figures whose runs take minutes under the sanitizers (the pile settles 1,280 frames of a
// hundred bodies): checked by the optimised build, whose suites named Long* they join.
const std::vector<Figure>& longFigures() {
    static const std::vector<Figure> table = {
        {"pile", "docs/physics.md", "docs/pile.png", "examples/physics", "ground.model",
         "../../build-demo/mvengine --headless --step 0.015625 --frames 1280 --screenshot pile.png -i pile-shot.script",
         "pile.png"},
    };
    return table;
}

// A pixel counts as changed when a channel moves by more than this; a picture matches while at
// most MAX_CHANGED_PARTS per million of its pixels changed. Particles and the player page's
// shots draw random numbers, so a few sparks and crates differ from run to run.
constexpr int CHANNEL_TOLERANCE = 40;
constexpr size_t MAX_CHANGED_PARTS = 5000;

std::string sourceDir() {
    const char* dir = std::getenv("MV_SOURCE_DIR");
    return dir ? dir : "";
}

bool updating() {
    const char* update = std::getenv("MV_UPDATE_FIGURES");
    return update && std::string(update) == "1";
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text as one line of single spaces, without the backticks of inline code.
std::string flatten(const std::string& text) {
    std::string flat;
    for (const char c : text) {
        if (c == '`') continue;
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (space && (flat.empty() || flat.back() == ' ')) continue;
        flat += space ? ' ' : c;
    }
    return flat;
}

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

Picture readPng(const fs::path& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return picture;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) return picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgb = std::move(bytes);
    return picture;
}

size_t changedPixels(const Picture& a, const Picture& b) {
    size_t changed = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
        bool moved = false;
        for (size_t c = 0; c < 3; ++c) moved = moved || std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) > CHANNEL_TOLERANCE;
        changed += moved;
    }
    return changed;
}

// A clone as a reader has it after `make demo`: the folder's files, scripts/ and build-demo/ with
// the engine and the model tool.
fs::path makeClone(const std::string& run, const std::string& folder) {
    const fs::path clone = fs::temp_directory_path() / ("mv_figure_" + std::to_string(getpid()) + "_" + run);
    fs::remove_all(clone);
    fs::create_directories(clone / "build-demo/tools");
    fs::create_directories(clone / "docs");
    fs::create_directories(clone / "examples");
    const fs::path source = sourceDir();
    const fs::path engine = std::getenv("MV_ENGINE");
    fs::copy(source / "scripts", clone / "scripts", fs::copy_options::recursive);
    fs::create_directories((clone / folder).parent_path());
    if (folder != ".") fs::copy(source / folder, clone / folder, fs::copy_options::recursive);
    else fs::copy(source / "examples/demo", clone / "examples/demo", fs::copy_options::recursive);
    fs::create_symlink(engine, clone / "build-demo/mvengine");
    fs::create_symlink(engine.parent_path() / "tools/mvmakemodel", clone / "build-demo/tools/mvmakemodel");
    return clone;
}

// Runs a shell command in dir without a display; its exit status.
int runIn(const fs::path& dir, const std::string& command) {
    const std::string line = "cd '" + dir.string() + "' && env -u DISPLAY ALSOFT_DRIVERS=null sh -c '" + command +
                             "' >stdout.txt 2>stderr.txt";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Figures : public ::testing::TestWithParam<Figure> {
protected:
    void SetUp() override {
        if (!std::getenv("MV_ENGINE") || sourceDir().empty()) GTEST_SKIP() << "MV_ENGINE or MV_SOURCE_DIR is not set";
    }
};

TEST_P(Figures, ComeOutOfTheirCommands) {
    const Figure& figure = GetParam();
    const fs::path source = sourceDir();
    ASSERT_NE(flatten(readText(source / figure.document)).find(figure.command), std::string::npos)
        << figure.document << " no longer prints: " << figure.command;
    const fs::path clone = makeClone(figure.name, figure.folder);
    const fs::path dir = clone / figure.folder;
    if (*figure.model) {
        const std::string make =
            "../../build-demo/tools/mvmakemodel " + std::string(figure.model) + ".txt " + figure.model;
        ASSERT_EQ(runIn(dir, make), 0) << readText(dir / "stderr.txt");
    }
    ASSERT_EQ(runIn(dir, figure.command), 0) << readText(dir / "stderr.txt");
    const Picture made = readPng(dir / figure.output);
    ASSERT_GT(made.width, 0u) << readText(dir / "stderr.txt");
    if (updating()) {
        fs::copy_file(dir / figure.output, source / figure.image, fs::copy_options::overwrite_existing);
    } else {
        const Picture shown = readPng(source / figure.image);
        ASSERT_EQ(made.width, shown.width);
        ASSERT_EQ(made.height, shown.height);
        const size_t changed = changedPixels(made, shown);
        EXPECT_LE(changed * 1000000, MAX_CHANGED_PARTS * made.width * made.height)
            << changed << " of " << made.width * made.height << " pixels differ from " << figure.image
            << "; scripts/update-doc-figures makes the figures again";
    }
    fs::remove_all(clone);
}

std::string figureName(const ::testing::TestParamInfo<Figure>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Documents, Figures, ::testing::ValuesIn(figures()), figureName);
INSTANTIATE_TEST_SUITE_P(LongDocuments, Figures, ::testing::ValuesIn(longFigures()), figureName);

// The guide's figures for a dropped box: the run of tests/scripts/guide_events, as many
// "contact" and "damage" events as it counts.
TEST(GuideFigures, ContactAndDamageCounts) {
    if (!std::getenv("MV_ENGINE") || sourceDir().empty()) GTEST_SKIP() << "MV_ENGINE or MV_SOURCE_DIR is not set";
    const fs::path source = sourceDir();
    const fs::path clone = makeClone("contacts", "tests/scripts/guide_events.files");
    const fs::path dir = clone / "tests/scripts/guide_events.files";
    fs::copy(source / "tests/scripts/guide_events.models", dir);
    const std::string run =
        "../../../build-demo/tools/mvmakemodel ground.model.txt ground.model && "
        "../../../build-demo/mvengine --headless --frames 40 --step 0.05 -i start.script";
    ASSERT_EQ(runIn(dir, run), 0) << readText(dir / "stderr.txt");
    std::smatch counted;
    const std::string out = readText(dir / "stdout.txt");
    ASSERT_TRUE(std::regex_search(out, counted, std::regex("contact events: (\\d+), damage events: (\\d+)"))) << out;
    const fs::path guidePath = source / "docs/guide.md";
    const std::string guide = readText(guidePath);
    const std::regex claim("gets [0-9,]+ \"contact\" events and [0-9,]+ \"damage\" events");
    const std::string counts =
        "gets " + counted[1].str() + " \"contact\" events and " + counted[2].str() + " \"damage\" events";
    std::smatch written;
    const std::string flat = flatten(guide);
    ASSERT_TRUE(std::regex_search(flat, written, claim)) << "the guide gives no counts";
    if (updating()) {
        // The claim may be broken over lines in the guide: its words are matched with any space.
        const std::regex spread("gets\\s+[0-9,]+\\s+\"contact\"\\s+events\\s+and\\s+[0-9,]+\\s+\"damage\"\\s+events");
        std::ofstream(guidePath, std::ios::binary) << std::regex_replace(guide, spread, counts,
                                                                         std::regex_constants::format_first_only);
    } else {
        EXPECT_EQ(written.str(), counts) << "docs/guide.md; scripts/update-doc-figures writes the counts";
    }
    fs::remove_all(clone);
}

// The guide's mistake examples are the files tests/scripts/guide_mistakes loads, byte for byte as
// a reader copies a block (its name comment is line 1), and each line a block names ("at line N")
// is one the test reports for that file.
TEST(GuideMistakes, BlocksAreTheTestedFilesWithTheirLines) {
    if (sourceDir().empty()) GTEST_SKIP() << "MV_SOURCE_DIR is not set";
    const fs::path source = sourceDir();
    const fs::path files = source / "tests/scripts/guide_mistakes.files";
    const std::string guide = readText(source / "docs/guide.md");
    const std::string reports = readText(source / "tests/scripts/guide_mistakes.out");
    const std::regex block("```mvscript error\n(// (\\w+\\.script)\n[^`]*)```");
    const std::regex named("at line (\\d+)");
    std::vector<std::string> shown;
    for (auto it = std::sregex_iterator(guide.begin(), guide.end(), block); it != std::sregex_iterator(); ++it) {
        const std::string text = (*it)[1].str();
        const std::string name = (*it)[2].str();
        if (!fs::exists(files / name)) continue;
        shown.push_back(name);
        EXPECT_EQ(readText(files / name), text) << name << " differs from its block in docs/guide.md";
        for (auto line = std::sregex_iterator(text.begin(), text.end(), named); line != std::sregex_iterator(); ++line) {
            const std::string report = "Scripting error in \"" + name + "\" at line " + (*line)[1].str() + "\n";
            EXPECT_NE(reports.find(report), std::string::npos) << name << ": the test reports no " << report;
        }
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(files)) {
        const std::string name = entry.path().filename().string();
        if (name != "errors.script") {
            EXPECT_NE(std::find(shown.begin(), shown.end(), name), shown.end()) << name << " has no block in the guide";
        }
    }
}

} // namespace
