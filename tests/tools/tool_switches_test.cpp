// The data tools and the engine answer their command line alike. "--help" prints the usage on
// standard output and writes nothing. Every argument is read by its kind and range: a malformed
// one (an unknown switch, a value out of range or of another kind, one given twice, missing or
// one too many) ends the program with what is wrong, the usage and exit code 64, an input file
// that cannot be read with the reason and exit code 1. Either way the program runs nothing and
// writes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/mvFileTraps.h"
#include "support/mvTempDirectory.h"

namespace {

namespace fs = std::filesystem;

struct Answer {
    int exitCode = -1;
    std::string out;
    std::string err;
};

const char* const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class ToolSwitches : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MV_ENGINE")) GTEST_SKIP() << "MV_ENGINE is not set";
        fs::create_directory("work");
        fs::create_directory("work/adir");
        ASSERT_TRUE(makeFifo("work/fifo"));
        writeBytes("work/model.txt", "object A\n");
        writeBytes("work/notes.txt", "");
        fs::create_symlink("model.txt", "work/linked.txt");
        fs::create_symlink("notes.txt", "work/linkednotes.txt");
        // Fonts where the font tool writes: under the names of its outputs, and linked there.
        if (fs::exists(FONT)) {
            fs::create_directory("work/fd");
            fs::copy_file(FONT, "work/fd/normal.dds");
            fs::copy_file(FONT, "work/fd/normal.font");
            fs::copy_file(FONT, "work/font.ttf");
            for (const char* output : {"normal.dds", "normal.font"}) {
                const std::string folder = std::string("work/linked_") + output;
                fs::create_directory(folder);
                fs::create_symlink("../font.ttf", folder + "/" + output);
            }
        }
        // A start script that the engine ran would print and end the run.
        for (const char* script : {"init.script", "a.script", "b.script"})
            writeBytes(std::string("work/") + script, std::string("print('ran ") + script + "');\nquit();\n");
    }

    // Runs the program in the folder work with arguments; what it printed and its exit code. A
    // run that hangs (a tool that opened a FIFO to read it) is ended after a minute. With output,
    // standard output is appended to that file of work, as ">>" does.
    Answer run(const std::string& program, const std::vector<std::string>& arguments, const std::string& output = "") {
        const fs::path engine = std::getenv("MV_ENGINE");
        const fs::path path = program == "mvengine" ? engine : engine.parent_path() / "tools" / program;
        std::string command = "cd work && timeout -s KILL 60 '" + path.string() + "'";
        for (const std::string& argument : arguments) command += " '" + argument + "'";
        command += (output.empty() ? " >../out.txt" : " >>'" + output + "'") +
                   " 2>../err.txt </dev/null; echo $? >../code.txt";
        writeBytes("out.txt", "");
        EXPECT_EQ(0, std::system(command.c_str()));
        return {std::atoi(readBytes("code.txt").c_str()), readBytes("out.txt"), readBytes("err.txt")};
    }

    // The names in work, with their sizes.
    static std::set<std::string> listing() {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator("work")) {
            std::string name = entry.path().string();
            if (entry.is_regular_file()) name.append(" ").append(std::to_string(entry.file_size()));
            names.insert(name);
        }
        return names;
    }

    // Runs the table of lines each tool refuses, and checks that nothing was written: every row,
    // or (everyRow false) those that show each rule once.
    void expectEachRefused(bool everyRow);

    mvTempDirectory directory;
};

TEST_F(ToolSwitches, HelpPrintsTheUsageAndAnUnknownSwitchIsRefused) {
    struct Case {
        const char* tool;
        std::vector<std::string> arguments;  // a command line the tool would run
    };
    const Case cases[] = {
        {"mvmaketexture", {"out.dds"}},
        {"mvmakefont", {FONT, "font"}},
        {"mvmakesound", {"out.wav", "wav"}},
        {"mvmakemodel", {"model.txt", "out.model"}},
        {"mvreference", {"--dict"}},
    };
    const std::set<std::string> before = listing();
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

        EXPECT_EQ(before, listing());
    }
}

void ToolSwitches::expectEachRefused(bool everyRow) {
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        int exitCode;
        std::string message; // the first line of standard error, after "<program>: "
        std::string output = {};  // the file of work standard output goes to; empty: none
    };
    const std::string SHOT = "--screenshot";
    std::vector<Case> cases = {
        // The engine: its start script, frames, step, screenshot and input files.
        {"mvengine", {"--headless", "-i"}, 64, "-i needs a file name"},
        {"mvengine", {"--headless", "-i", ""}, 64, "-i needs a file name, not \"\""},
        {"mvengine", {"--headless", "-i", "a.script", "-i", "b.script"}, 64, "-i given twice"},
        {"mvengine", {"--headless", "a.script"}, 64, "unexpected argument \"a.script\""},
        {"mvengine", {"--headless", "--frames", "0"}, 64, "--frames needs a whole number, 1 or more, not \"0\""},
        {"mvengine", {"--headless", "--frames", "99999999999999999999"}, 64,
         "--frames needs a whole number, 1 or more, not \"99999999999999999999\""},
        {"mvengine", {"--headless", "--frames", "2", "--frames", "3"}, 64, "--frames given twice"},
        {"mvengine", {"--headless", "--step", "-0.5"}, 64, "--step needs a number, 0 or more, not \"-0.5\""},
        {"mvengine", {"--headless", "--step", "1e39"}, 64, "--step needs a number, 0 or more, not \"1e39\""},
        {"mvengine", {"--headless", "--step", "0.02", "--step", "0.05"}, 64, "--step given twice"},
        {"mvengine", {"--headless", SHOT, "--frames", "2"}, 64, "--screenshot needs a file name, not \"--frames\""},
        {"mvengine", {"--headless", SHOT, "a.png", SHOT, "b.png"}, 64, "--screenshot given twice"},
        {"mvengine", {"--headless", "--input", "-"}, 64, "--input needs a file name, not \"-\""},
        {"mvengine", {"--headless", "--input"}, 64, "--input needs a file name"},
        // The sound tool: the kind, the output and the settings of a tone (below, by their ranges).
        {"mvmakesound", {"out.wav", "wav", "rate=22050", "freq=15000"}, 64,
         "freq must be at most half the rate, 11025 Hz at 22050"},
        {"mvmakesound", {"out.wav", "wav", "seconds=1", "seconds=2"}, 64, "seconds given twice"},
        {"mvmakesound", {"out.wav", "wav", "seconds=3000", "channels=8"}, 64,
         "the tone would have more than 67108864 samples over all channels"},
        {"mvmakesound", {"out.wav", "wav", "volume=1"}, 64, "unknown setting \"volume=1\""},
        {"mvmakesound", {"out.wav", "wav", "5"}, 64, "unexpected argument \"5\""},
        {"mvmakesound", {"out.wav", "text", "seconds=2"}, 64, "a malformed kind takes no settings"},
        {"mvmakesound", {"out.wav", "flac"}, 64, "KIND must be one of wav ogg text empty short-header long-data "
                                                 "short-fmt unpadded float 24bit extensible, not \"flac\""},
        {"mvmakesound", {"out.wav"}, 64, "KIND missing"},
        {"mvmakesound", {"", "wav"}, 64, "OUTPUT must be a file name, not \"\""},
        // The texture tool: the output and the kind.
        {"mvmaketexture", {"out.dds", "sparkle"}, 64,
         "KIND must be one of white colormap normalmap clouds bullet track, not \"sparkle\""},
        {"mvmaketexture", {"out.dds", "white", "track"}, 64, "unexpected argument \"track\""},
        {"mvmaketexture", {""}, 64, "OUTPUT must be a file name, not \"\""},
        {"mvmaketexture", {"-out.dds"}, 64, "unknown switch \"-out.dds\""},
        // The font tool: the folder it writes.
        {"mvmakefont", {FONT}, 64, "DIRECTORY missing"},
        {"mvmakefont", {FONT, ""}, 64, "DIRECTORY must be a file name, not \"\""},
        // The model tool: the file it writes.
        {"mvmakemodel", {"model.txt"}, 64, "OUTPUT missing"},
        {"mvmakemodel", {"model.txt", "out.model", "more.model"}, 64, "unexpected argument \"more.model\""},
        // The reference tool: its notes or --dict, not both, whether or not the notes can be read.
        {"mvreference", {"--dict", "notes.txt"}, 64, "--dict takes no NOTES"},
        {"mvreference", {"--dict", "missing.txt"}, 64, "--dict takes no NOTES"},
        {"mvreference", {"--dict", "adir"}, 64, "--dict takes no NOTES"},
        {"mvreference", {"notes.txt", "notes.txt"}, 64, "unexpected argument \"notes.txt\""},
        // A file written never names one read: by the same path, another name or a link.
        {"mvmakemodel", {"model.txt", "model.txt"}, 64, "OUTPUT names the same file as DESCRIPTION"},
        {"mvmakemodel", {"model.txt", "../work/model.txt"}, 64, "OUTPUT names the same file as DESCRIPTION"},
        {"mvmakemodel", {"linked.txt", "model.txt"}, 64, "OUTPUT names the same file as DESCRIPTION"},
        {"mvengine", {"--headless", "-i", "a.script", SHOT, "./a.script"}, 64, "--screenshot names the same file as -i"},
        {"mvengine", {"--headless", SHOT, "init.script"}, 64,
         "--screenshot names the same file as the start script init.script"},
        {"mvengine", {"--headless", "-i", "a.script", "--input", "b.script", SHOT, "b.script"}, 64,
         "--screenshot names the same file as --input"},
        {"mvreference", {"notes.txt"}, 64, "standard output names the same file as NOTES", "notes.txt"},
        {"mvreference", {"notes.txt"}, 64, "standard output names the same file as NOTES", "linkednotes.txt"},
    };
    // Each file the font tool writes in its folder, over the font it reads: by that name, by
    // another name of the folder, and by a link.
    if (fs::exists(FONT)) {
        for (const std::string output : {"normal.dds", "normal.font"}) {
            const std::string message = "DIRECTORY/" + output + " names the same file as FONT.ttf";
            cases.push_back({"mvmakefont", {"fd/" + output, "fd"}, 64, message});
            cases.push_back({"mvmakefont", {"fd/" + output, "./fd/"}, 64, message});
            cases.push_back({"mvmakefont", {"font.ttf", "linked_" + output}, 64, message});
        }
    }
    // Each setting of a tone out of its kind or range.
    struct Setting {
        const char* name;
        const char* value;
        const char* expected;
    };
    const Setting settings[] = {
        {"seconds", "30000", "a number from 0 to 3600"},
        {"seconds", "1e12", "a number from 0 to 3600"},
        {"seconds", "1e7", "a number from 0 to 3600"},
        {"seconds", "-1", "a number from 0 to 3600"},
        {"seconds", "nan", "a number from 0 to 3600"},
        {"seconds", "", "a number from 0 to 3600"},
        {"rate", "44.1k", "a whole number from 8000 to 192000"},
        {"rate", "400000", "a whole number from 8000 to 192000"},
        {"rate", "99999999999999999999", "a whole number from 8000 to 192000"},
        {"channels", "9", "a whole number from 1 to 8"},
        {"channels", "-1", "a whole number from 1 to 8"},
        {"bits", "24", "8 or 16"},
        {"freq", "high", "a number from 0 to 96000"},
        {"freq", "inf", "a number from 0 to 96000"},
        {"amp", "2", "a number from 0 to 1"},
        {"decay", "-3", "a number from 0 to 1000"},
    };
    for (size_t i = 0; i < std::size(settings); ++i) {
        const Setting& setting = settings[i];
        // Under the sanitizers the first value of each setting, for one kind: the kinds share
        // the table, and the values of a setting its range.
        const bool firstOfItsName = i == 0 || std::string_view(settings[i - 1].name) != setting.name;
        for (const std::string_view kind : {"wav", "ogg"}) {
            if (!everyRow && (kind != "wav" || !firstOfItsName)) continue;
            const std::string text = std::string(setting.name) + "=" + setting.value;
            cases.push_back({"mvmakesound", {"out." + std::string(kind), std::string(kind), text}, 64,
                             std::string(setting.name) + " must be " + setting.expected + ", not \"" + setting.value +
                                 "\""});
        }
    }
    // Each input file that is no readable regular file, named where a tool reads one.
    struct Reader {
        const char* tool;
        std::vector<std::string> before, after;  // the arguments around the input file
    };
    const Reader readers[] = {
        {"mvmakefont", {}, {"font"}},
        {"mvmakemodel", {}, {"out.model"}},
        {"mvreference", {}, {}},
    };
    const std::pair<const char*, const char*> unreadable[] = {
        {"adir", "Is a directory"},
        {"fifo", "not a regular file"},
        {"/dev/null", "not a regular file"},
        {"missing.txt", "No such file or directory"},
    };
    for (const Reader& reader : readers) {
        for (const auto& [name, reason] : unreadable) {
            // Under the sanitizers every kind for one tool, a FIFO (which a careless open waits
            // on) for each.
            if (!everyRow && std::string_view(reader.tool) != "mvmakemodel" && std::string_view(name) != "fifo")
                continue;
            std::vector<std::string> arguments = reader.before;
            arguments.push_back(name);
            arguments.insert(arguments.end(), reader.after.begin(), reader.after.end());
            cases.push_back({reader.tool, arguments, 1, std::string("cannot read \"") + name + "\": " + reason});
        }
    }
    const std::set<std::string> before = listing();
    for (const Case& c : cases) {
        std::string line = c.program;
        for (const std::string& argument : c.arguments) line += " '" + argument + "'";
        SCOPED_TRACE(line);
        const Answer answer = run(c.program, c.arguments, c.output);
        EXPECT_EQ(c.exitCode, answer.exitCode);
        EXPECT_EQ("", answer.out);
        const std::string first = std::string(c.program) + ": " + c.message + "\n";
        EXPECT_EQ(first, answer.err.substr(0, first.size())) << answer.err;
        // A malformed line is answered with the usage, an unusable input with its reason alone.
        const std::string usage = std::string("Usage: ") + c.program + " ";
        EXPECT_EQ(c.exitCode == 64 ? first.size() : std::string::npos, answer.err.find(usage)) << answer.err;
        EXPECT_EQ(before, listing());
    }
}

TEST_F(ToolSwitches, EachArgumentOutOfItsKindOrRangeIsRefusedAndNothingIsWritten) { expectEachRefused(false); }

class LongToolSwitches : public ToolSwitches {};

TEST_F(LongToolSwitches, EveryArgumentOutOfItsKindOrRangeIsRefusedAndNothingIsWritten) {
    expectEachRefused(true);
}

// The ends of each range are taken.
TEST_F(ToolSwitches, TheEndsOfEachRangeAreTaken) {
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        const char* written;
    };
    const Case cases[] = {
        {"mvmakesound", {"low.wav", "wav", "rate=8000", "channels=1", "bits=8", "freq=0", "seconds=0", "amp=0", "decay=0"},
         "low.wav"},
        {"mvmakesound", {"high.wav", "wav", "rate=192000", "channels=8", "freq=96000", "seconds=0.01", "amp=1", "decay=1000"},
         "high.wav"},
        {"mvmakesound", {"short.wav", "short-header"}, "short.wav"},
        {"mvmaketexture", {"track.dds", "track"}, "track.dds"},
        {"mvmakemodel", {"model.txt", "out.model"}, "out.model"},
        {"mvengine", {"--headless", "--frames", "1", "--step", "0", "-i", "a.script"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const Answer answer = run(c.program, c.arguments);
        EXPECT_EQ(0, answer.exitCode) << answer.err;
        if (c.written) EXPECT_TRUE(fs::is_regular_file(fs::path("work") / c.written));
        else EXPECT_EQ("ran a.script\n", answer.out);
    }
}

}  // namespace
