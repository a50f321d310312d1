// The executable with audio: a start OpenAL cannot make is reported once per enable_sounds and
// the run goes on; a run that played sound closes its device (no OpenAL complaint, a wave file
// with its final header).
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/mvBinary.h"
#include "support/mvDataFiles.h"
#include "support/mvTempDirectory.h"
#include "tools/mvSoundWriter.h"

namespace {

// Starts the program named by MV_ENGINE as a child process and judges it from outside, by its exit
// code, its output and the wave file it leaves. Each test hands run() the OpenAL settings as
// environment assignments together with a script; run() stores the script and sends both output
// streams to files, which the test reads afterwards. Those files are replaced by each run, so they
// must be read before the next one.
class EngineRun : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so run() can use MV_ENGINE without a null
    // check.
    void SetUp() override {
        if (!std::getenv("MV_ENGINE")) GTEST_SKIP() << "MV_ENGINE is not set";
        writeData("tone.wav", makeWavTone({}));
    }
    // Runs script headless for three frames with the environment prefix; its exit code.
    int run(const std::string& environment, const std::string& script) {
        writeData("start.script", script);
        const std::string command = environment + " '" + std::getenv("MV_ENGINE") +
                                    "' --headless --frames 3 -i start.script >stdout.txt 2>stderr.txt";
        const int status = std::system(command.c_str());
        // WEXITSTATUS has a meaning only after a normal exit. Any other ending becomes -1, which
        // no real exit code equals.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static size_t count(const std::string& text, const std::string& part) {
        size_t found = 0;
        // The search moves on by one character, so overlapping matches count too: "aa" is found
        // twice in "aaa".
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
        return found;
    }

    mvTempDirectory directory;
};

TEST_F(EngineRun, AFailedStartIsReportedAtEachEnableSoundsAndTheRunGoesOn) {
    // No OpenAL driver has this name, so both starts fail. Exactly two reports also show that
    // loading and playing a sound without a device adds none.
    const int code = run("ALSOFT_DRIVERS=bogus",
                         "enable_sounds();\n"
                         "enable_sounds(1, 2);\n"
                         "$s = new_sound();\n"
                         "$s.load('tone.wav');\n"
                         "$s.audible = 1;\n"
                         "$s.play(1);\n"
                         "print('running on');\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readBytes("stdout.txt"), "running on\n");
    EXPECT_EQ(count(readBytes("stderr.txt"), "Audio initialization failed\n"), 2u);
}

TEST_F(EngineRun, ShutdownClosesTheDeviceAfterTheTree) {
    const std::filesystem::path wave = directory.path() / "out.wav";
    writeData("alsoft.conf", "[general]\nchannels=stereo\nfrequency=44100\nsample-type=int16\n[wave]\nfile=" +
                                 wave.string() + "\n");
    const int code = run("ALSOFT_DRIVERS=wave ALSOFT_CONF=alsoft.conf",
                         "enable_sounds();\n"
                         "$o = new_module();\n"
                         "$o.audible = 1;\n"
                         "$s = new_sound($o);\n"
                         "$s.load('tone.wav');\n"
                         "$s.play(1);\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readBytes("stderr.txt").find("not closed"), std::string::npos) << readBytes("stderr.txt");
    const std::string bytes = readBytes(wave);
    // A plain PCM header takes 44 bytes, so the file must hold more than that; the check also
    // guards the read at offset 4.
    ASSERT_GT(bytes.size(), 44u);
    // The RIFF size leaves out the first 8 bytes: a file of 1000 bytes stores 992.
    EXPECT_EQ(loadLittleEndian<uint32_t>(reinterpret_cast<const uint8_t*>(bytes.data()) + 4), bytes.size() - 8)
        << "the RIFF size is written when the device closes";
}

} // namespace
