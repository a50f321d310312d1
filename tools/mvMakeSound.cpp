// Writes a synthesised sound file: a sine tone as a PCM WAV or an Ogg Vorbis file, or one of the
// malformed WAV variants used by the tests.
//   mvmakesound <output> wav|ogg [rate=R] [channels=C] [bits=8|16] [freq=F] [seconds=S]
//                                [amp=A] [decay=D]
//   mvmakesound <output> <malformed kind>     (text, empty, short-header, long-data, ...)
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "tools/mvDataWriter.h"
#include "tools/mvSoundWriter.h"
#include "tools/mvToolCommandLine.h"

namespace {

bool setField(mvToneSpec& tone, const std::string& argument) {
    const size_t equals = argument.find('=');
    if (equals == std::string::npos) return false;
    const std::string key = argument.substr(0, equals);
    const char* value = argument.c_str() + equals + 1;
    if (key == "rate") tone.rate = std::atoi(value);
    else if (key == "channels") tone.channels = std::atoi(value);
    else if (key == "bits") tone.bits = std::atoi(value);
    else if (key == "freq") tone.frequency = float(std::atof(value));
    else if (key == "seconds") tone.seconds = float(std::atof(value));
    else if (key == "amp") tone.amplitude = float(std::atof(value));
    else if (key == "decay") tone.decay = float(std::atof(value));
    else return false;
    return true;
}

std::string usage() {
    std::string text = "Usage: mvmakesound OUTPUT wav|ogg [rate=R] [channels=C] [bits=8|16] [freq=F] [seconds=S] "
                       "[amp=A] [decay=D]\n       mvmakesound OUTPUT MALFORMED_KIND, one of:";
    for (const std::string& kind : badWavKinds()) text += " " + kind;
    return text + "\n       mvmakesound --help\n";
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> answered = answerSwitches(argc, argv, "mvmakesound", usage())) return *answered;
    if (argc < 3) return refuseArguments(usage());
    const std::string kind = argv[2];
    mvToneSpec tone;
    for (int i = 3; i < argc; ++i)
        if (!setField(tone, argv[i])) return refuseArguments(usage());
    if (kind == "wav" || kind == "ogg") {
        const bool valid = tone.rate > 0 && tone.channels > 0 && tone.channels <= 8 &&
                           (tone.bits == 8 || tone.bits == 16) && tone.seconds >= 0;
        if (!valid) return refuseArguments(usage());
        const std::vector<uint8_t> bytes = kind == "wav" ? makeWavTone(tone) : makeOggTone(tone);
        if (bytes.empty()) {
            std::fprintf(stderr, "%s: the encoder refused these settings\n", argv[0]);
            return 1;
        }
        return writeDataFile(argv[1], bytes) ? 0 : 1;
    }
    for (const std::string& bad : badWavKinds())
        if (kind == bad) return writeDataFile(argv[1], makeBadWav(kind)) ? 0 : 1;
    return refuseArguments(usage());
}
