// Writes a synthesised sound file: a sine tone as a PCM WAV or an Ogg Vorbis file, or one of the
// malformed WAV variants used by the tests.
//   mvmakesound <output> wav|ogg [rate=R] [channels=C] [bits=8|16] [freq=F] [seconds=S]
//                                [amp=A] [decay=D]
//   mvmakesound <output> <malformed kind>     (text, empty, short-header, long-data, ...)
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "tools/mvDataWriter.h"
#include "tools/mvSoundWriter.h"
#include "tools/mvToolCommandLine.h"

namespace {

// The most samples (frames times channels) a tone has: 128 MB of 16-bit samples, far inside a
// WAV's 32-bit sizes, and 25 minutes of a mono tone at 44100 Hz.
constexpr double MAX_SAMPLES = 67108864;

std::string usage() {
    std::string text = "Usage: mvmakesound OUTPUT wav|ogg [rate=R] [channels=C] [bits=8|16] [freq=F] [seconds=S] "
                       "[amp=A] [decay=D]\n"
                       "         rate 8000 to 192000 Hz, channels 1 to 8, freq 0 to half the rate, seconds 0 to 3600\n"
                       "         (at most 67108864 samples over all channels), amp 0 to 1, decay 0 to 1000 a second\n"
                       "       mvmakesound OUTPUT MALFORMED_KIND, one of:";
    for (const std::string& kind : badWavKinds()) text += " " + kind;
    return text + "\n       mvmakesound --help\n";
}

int makeSound(int argc, char** argv) {
    std::string output, kind;
    mvToneSpec tone;
    std::vector<std::string> kinds = {"wav", "ogg"};
    kinds.insert(kinds.end(), badWavKinds().begin(), badWavKinds().end());
    mvCommandLine table;
    table.addArgument("OUTPUT", mvArgumentValue::fileName(output));
    table.addArgument("KIND", mvArgumentValue::name(kind, kinds));
    table.addSetting("rate", mvArgumentValue::wholeNumber(tone.rate, 8000, 192000));
    table.addSetting("channels", mvArgumentValue::wholeNumber(tone.channels, 1, 8));
    table.addSetting("bits", mvArgumentValue::wholeNumberOf(tone.bits, {8, 16}));
    table.addSetting("freq", mvArgumentValue::number(tone.frequency, 0, 96000));
    table.addSetting("seconds", mvArgumentValue::number(tone.seconds, 0, 3600));
    table.addSetting("amp", mvArgumentValue::number(tone.amplitude, 0, 1));
    table.addSetting("decay", mvArgumentValue::number(tone.decay, 0, 1000));
    const auto isTone = [&kind] { return kind == "wav" || kind == "ogg"; };
    table.addRule([&]() -> std::optional<std::string> {
        // Past OUTPUT and KIND every argument is a setting.
        if (!isTone() && argc > 3) return "a malformed kind takes no settings";
        // Above half the rate a tone folds back to a lower one.
        if (isTone() && tone.frequency > tone.rate / 2.0f)
            return "freq must be at most half the rate, " + std::to_string(tone.rate / 2) + " Hz at " +
                   std::to_string(tone.rate);
        if (isTone() && std::round(double(tone.seconds) * tone.rate) * tone.channels > MAX_SAMPLES)
            return "the tone would have more than 67108864 samples over all channels";
        return std::nullopt;
    });
    if (const std::optional<int> answered = readToolCommandLine(table, argc, argv, "mvmakesound", usage()))
        return *answered;

    if (!isTone()) return writeDataFile(output, makeBadWav(kind)) ? 0 : 1;
    const std::vector<uint8_t> bytes = kind == "wav" ? makeWavTone(tone) : makeOggTone(tone);
    if (bytes.empty()) {
        std::fprintf(stderr, "mvmakesound: the encoder refused these settings\n");
        return 1;
    }
    return writeDataFile(output, bytes) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    return runTool("mvmakesound", makeSound, argc, argv);
}
