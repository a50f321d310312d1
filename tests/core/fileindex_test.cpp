// The data index over a scratch working directory: keys of plain files and package entries,
// precedence, the one-time build, and loading whole files with their trailing 0 byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/mvFileIndex.h"
#include "core/mvMemoryFile.h"
#include "engine/moduleTesting.h"
#include "support/mvPackageWriter.h"

namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh working directory with a fresh index.
class FileIndex : public TreeTest {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        char pattern[] = "/tmp/mv-fileindex-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::current_path(root_);
        resetFileIndex();
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(root_);
        setShippedDataFolder("");
        resetFileIndex();
    }

    static void writeFile(const std::string& path, const std::string& content) {
        const fs::path parent = fs::path(path).parent_path();
        if (!parent.empty()) fs::create_directories(parent);
        std::ofstream(path, std::ios::binary) << content;
    }
    static void writePackage(const std::string& path, const mvPackageWriter& writer) {
        const fs::path parent = fs::path(path).parent_path();
        if (!parent.empty()) fs::create_directories(parent);
        writer.writeTo(path);
    }
    static mvPackageWriter packageWith(const std::string& name, const std::string& content) {
        mvPackageWriter writer;
        writer.addStored(name, content);
        return writer;
    }
    // The loaded text of key, or "<missing>".
    static std::string load(const std::string& key) {
        mvMemoryFile file(key, false);
        if (!file.data()) return "<missing>";
        EXPECT_EQ(file.data()[file.size()], 0) << key;
        return std::string(file.text(), file.size());
    }

    fs::path previous_;
    fs::path root_;
};

TEST_F(FileIndex, KeysAndPrecedence) {
    writeFile("data/textures/sky.dds", "plain sky");
    writePackage("data/city.mv", [] {
        mvPackageWriter writer;
        writer.addStored("models/a.model", "entry a");
        writer.addZlib("models/house.model", "packed house");
        writer.addStored("x", "city.mv wins");
        return writer;
    }());
    writeFile("city/models/house.model", "plain house");  // listed before data/city.mv
    writePackage("data/zz.mv", packageWith("f", "packaged f"));
    writeFile("zz/f", "plain f");  // listed after data/zz.mv
    writePackage("data.mv", [] {
        mvPackageWriter writer;
        writer.addStored("textures/top.dds", "top entry");
        writer.addStored("city/x", "data.mv loses");  // data/city.mv is listed first
        return writer;
    }());
    writeFile("x.MV", "not a package");
    writeFile("mv", "two characters");
    writePackage("data/bad.mv", [] {
        mvPackageWriter writer;
        writer.addStored("a", "never indexed");
        writer.setMagic("MVXX");
        return writer;
    }());
    writeFile("textures/sky.dds", "lower case");
    // Two packages that give one key from different paths: the one listed first wins.
    writePackage("aa.mv", packageWith("k", "aa.mv wins"));
    writePackage("data/aa.mv", packageWith("k", "data/aa.mv loses"));
    writePackage("data/fonts.mv", packageWith("k", "data/fonts.mv wins"));
    writePackage("fonts.mv", packageWith("k", "fonts.mv loses"));

    struct Case {
        const char* key;
        const char* content;
    };
    const Case cases[] = {
        {"data/textures/sky.dds", "plain sky"},       // plain files keep "data/"
        {"textures/sky.dds", "lower case"},
        {"Textures/Sky.dds", "<missing>"},            // keys are case-sensitive
        {"city/models/a.model", "entry a"},
        {"data/city/models/a.model", "<missing>"},    // entries lose "data/"
        {"city/models/house.model", "plain house"},   // a plain file wins, listed first ...
        {"zz/f", "plain f"},                          // ... or after the package
        {"textures/top.dds", "top entry"},            // data.mv: no prefix
        {"city/x", "city.mv wins"},                   // the first listed package wins
        {"x.MV", "not a package"},
        {"mv", "two characters"},
        {"data/bad.mv", "<missing>"},                 // a bad package is no key at all
        {"data/bad/a", "<missing>"},
        {"bad/a", "<missing>"},
        {"data/city.mv", "<missing>"},                // nor is a good one
        {"aa/k", "aa.mv wins"},
        {"fonts/k", "data/fonts.mv wins"},
    };
    for (const Case& c : cases) EXPECT_EQ(load(c.key), c.content) << c.key;
}

TEST_F(FileIndex, BuiltOnceOnTheFirstLoad) {
    writeFile("a.txt", "a");
    EXPECT_EQ(load("a.txt"), "a");
    writeFile("later.txt", "later");
    mvMemoryFile later("later.txt");
    EXPECT_EQ(later.data(), nullptr);
    EXPECT_EQ(later.size(), 0u);
    EXPECT_EQ(errors, (std::vector<std::string>{"File \"later.txt\" not found!"}));
    resetFileIndex();
    EXPECT_EQ(load("later.txt"), "later");
}

TEST_F(FileIndex, MessagesNameWhatWasAsked) {
    mvPackageWriter writer;
    writer.addDamagedZlib("broken.txt", std::string(500, 'b'));
    writePackage("data/pack.mv", writer);
    mvMemoryFile optional("optional.script", false);
    EXPECT_TRUE(errors.empty());
    mvMemoryFile missing("data/pack/broken.txt");
    mvMemoryFile broken("pack/broken.txt", false);  // corrupted is reported either way
    EXPECT_EQ(errors, (std::vector<std::string>{"File \"data/pack/broken.txt\" not found!",
                                                "File 'pack/broken.txt' in 'data/pack.mv' is corrupted!"}));
    ASSERT_NE(broken.data(), nullptr);
    EXPECT_EQ(broken.size(), 0u);
    EXPECT_EQ(broken.data()[0], 0);
}

TEST_F(FileIndex, LoadedTextEndsWithZeroByte) {
    writeFile("script.txt", std::string("abc\0def", 7));
    mvMemoryFile file("script.txt");
    ASSERT_NE(file.data(), nullptr);
    EXPECT_EQ(file.size(), 7u);
    EXPECT_EQ(file.position(), 0u);
    EXPECT_EQ(file.data()[7], 0);
}

TEST_F(FileIndex, VanishedFilesAreNotRead) {
    writeFile("gone.txt", "x");
    writePackage("data/pack.mv", packageWith("e", "entry"));
    buildFileIndex();
    fs::remove("gone.txt");
    fs::remove("data/pack.mv");
    EXPECT_EQ(load("gone.txt"), "<missing>");
    EXPECT_EQ(load("pack/e"), "<missing>");
    mvMemoryFile gone("gone.txt");
    EXPECT_EQ(errors, (std::vector<std::string>{"File \"gone.txt\" not found!"}));
}

TEST_F(FileIndex, LongPackagePaths) {
    const std::string directory = "data/" + std::string(80, 'd');
    writePackage(directory + "/p.mv", packageWith("e", "deep"));
    EXPECT_EQ(load(std::string(80, 'd') + "/p/e"), "deep");
    const mvFileEntry* entry = findIndexedFile(std::string(80, 'd') + "/p/e");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->packagePath, directory + "/p.mv");
}

// A folder reached by several paths (links to it, a link back up) is listed once, by the path
// that sorts first, and its files and package entries are found by every path: by its own path
// they were not found when a link sorted first. The working directory and the shipped data
// folder are listed by the same walk, so the same holds in both.
TEST_F(FileIndex, FilesOfALinkedFolderAreFoundByEveryPath) {
    const struct {
        const char* key;
        const char* text;
    } cases[] = {{"sub/x.script", "x"},          {"lnk/x.script", "x"},
                 {"zlnk/x.script", "x"},         {"sub/deep/y.txt", "y"},
                 {"lnk/deep/y.txt", "y"},        {"zlnk/deep/y.txt", "y"},
                 {"sub/pack/e", "entry"},        {"lnk/pack/e", "entry"},
                 {"zlnk/pack/e", "entry"},       {"sub/deep/up/sub/x.script", "x"},
                 {"lnk/deep/up/lnk/deep/y.txt", "y"}, {"sub/missing.txt", "<missing>"},
                 {"sub/deep/up/missing.txt", "<missing>"}};
    for (const bool shipped : {false, true}) {
        SCOPED_TRACE(shipped ? "shipped data folder" : "working directory");
        const fs::path folder = root_ / (shipped ? "engine/data" : "game");
        fs::create_directories(folder);
        writeFile((folder / "sub/x.script").string(), "x");
        writeFile((folder / "sub/deep/y.txt").string(), "y");
        writePackage((folder / "sub/pack.mv").string(), packageWith("e", "entry"));
        fs::create_directory_symlink("sub", folder / "lnk");   // sorts before sub
        fs::create_directory_symlink("sub", folder / "zlnk");  // and after it
        fs::create_directory_symlink("../..", folder / "sub/deep/up");
        fs::create_directories(root_ / "empty");
        fs::current_path(shipped ? root_ / "empty" : folder);
        setShippedDataFolder(shipped ? folder.string() : "");
        resetFileIndex();
        for (const auto& c : cases) EXPECT_EQ(load(c.key), c.text) << c.key;
    }
}

// A game's data/ folder with a package and a link to the folder, sorting before data/ (so the
// folder is listed through the link) or after it, or no link: the package's keys lose their
// leading "data/" as they do without links, and the link's path gives the same entries under
// its own name. So in the working directory and in the shipped data folder.
TEST_F(FileIndex, PackagesOfALinkedDataFolderKeepTheirKeys) {
    for (const bool shipped : {false, true}) {
        for (const std::string link : {"", "assets", "zz"}) {
            SCOPED_TRACE((shipped ? "shipped data folder, link " : "working directory, link ") + link);
            const fs::path folder = root_ / ((shipped ? "engine-" : "game-") + link);
            writePackage((folder / "data/fonts.mv").string(), packageWith("verdana/normal.txt", "font"));
            writeFile((folder / "data/readme.txt").string(), "readme");
            fs::create_directory_symlink("..", folder / "data/up");
            if (!link.empty()) fs::create_directory_symlink("data", folder / link);
            fs::create_directories(root_ / "empty");
            fs::current_path(shipped ? root_ / "empty" : folder);
            setShippedDataFolder(shipped ? folder.string() : "");
            resetFileIndex();
            struct Case {
                std::string key;
                const char* text;
            };
            std::vector<Case> cases = {
                {"fonts/verdana/normal.txt", "font"},
                {"data/readme.txt", "readme"},
                {"data/fonts/verdana/normal.txt", "<missing>"},  // entries lose "data/"
                {"up/data/fonts/verdana/normal.txt", "font"},    // by data/up/data/fonts.mv
                {"data/up/data/readme.txt", "readme"},
            };
            if (!link.empty()) {
                cases.push_back({link + "/fonts/verdana/normal.txt", "font"});
                cases.push_back({link + "/readme.txt", "readme"});
                cases.push_back({link + "/up/" + link + "/fonts/verdana/normal.txt", "font"});
            }
            for (const Case& c : cases) EXPECT_EQ(load(c.key), c.text) << c.key;
        }
    }
}

// The engine's own fallback texture is found when a link in the shipped folder leads to its
// folder and sorts before it.
TEST_F(FileIndex, TheShippedFallbackTextureIsFoundBesideALinkToItsFolder) {
    writeFile("engine/data/textures/default.dds", "shipped default");
    fs::create_directory_symlink("textures", "engine/data/atex");
    fs::create_directory("game");
    fs::current_path("game");
    setShippedDataFolder(findShippedDataFolder((root_ / "engine").string(), ""));
    EXPECT_EQ(load("textures/default.dds"), "shipped default");
    EXPECT_EQ(load("atex/default.dds"), "shipped default");
}

// The shipped data folder fills in what the working directory lacks, keyed relative to itself:
// the game's own plain files and packages come first, then the folder's plain files, then its
// packages.
TEST_F(FileIndex, ShippedFolderComesAfterTheGamesOwnFiles) {
    writeFile("engine/data/textures/default.dds", "shipped default");
    writeFile("engine/data/textures/colormap.dds", "shipped colormap");
    writeFile("engine/data/shaders/lit.shader", "shipped shader");
    writeFile("engine/data/fonts/a.font", "shipped plain font");
    writePackage("engine/data/fonts.mv", [] {
        mvPackageWriter writer;
        writer.addStored("a.font", "packaged font");
        writer.addZlib("b.font", "packaged b");
        writer.addStored("c.font", "packaged c");
        return writer;
    }());
    fs::create_directory("game");
    fs::current_path("game");
    writeFile("textures/default.dds", "own default");
    writePackage("data/fonts.mv", packageWith("c.font", "own packaged c"));
    setShippedDataFolder((root_ / "engine/data").string());

    struct Case {
        const char* key;
        const char* content;
    };
    const Case cases[] = {
        {"textures/default.dds", "own default"},     // the game's own file first
        {"fonts/c.font", "own packaged c"},          // its own packages too
        {"textures/colormap.dds", "shipped colormap"},
        {"shaders/lit.shader", "shipped shader"},
        {"fonts/a.font", "shipped plain font"},      // the folder's plain file over its package
        {"fonts/b.font", "packaged b"},
        {"data/textures/colormap.dds", "<missing>"},  // keys are relative to the folder
        {"engine/data/textures/colormap.dds", "<missing>"},
        {"fonts.mv", "<missing>"},
    };
    for (const Case& c : cases) EXPECT_EQ(load(c.key), c.content) << c.key;
    mvMemoryFile missing("textures/missing.dds");
    EXPECT_EQ(errors, (std::vector<std::string>{"File \"textures/missing.dds\" not found!"}));
}

TEST_F(FileIndex, ShippedFolderIsFoundBesideTheExecutableOrWhereTheBuildRecorded) {
    writeFile("release/data/textures/default.dds", "x");      // beside the executable
    writeFile("tree/data/textures/default.dds", "x");         // one up from the executable
    writeFile("tree/bin/data/textures/colormap.dds", "x");    // a data folder without the default texture
    writeFile("recorded/textures/default.dds", "x");
    const std::string root = fs::canonical(root_).string();
    struct Case {
        std::string executable;
        std::string recorded;
        std::string found;
    };
    const Case cases[] = {
        {root + "/release", root + "/recorded", root + "/release/data"},
        {root + "/tree/bin", root + "/recorded", root + "/tree/data"},
        {root + "/elsewhere", root + "/recorded", root + "/recorded"},
        {root + "/elsewhere", root + "/nothing", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(findShippedDataFolder(c.executable, c.recorded), c.found) << c.executable;
}

}  // namespace
