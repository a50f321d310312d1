// The engine's command-line table.
#include "core/mvRunOptions.h"

#include <limits>
#include <optional>
#include <string>

#include "core/mvCommandLine.h"

// Builds a table whose entries are bound to the fields of options, then reads argv through it, so
// the values arrive in options without a copying step here. The two answers are the exception:
// they are asked for by name once the table has been read.
bool parseRunOptions(int argc, const char* const* argv, mvRunOptions& options, std::string& error) {
    mvCommandLine table;
    // The start script's name, whatever it looks like ("-i -i" names a script called "-i").
    table.addSwitch("-i", mvArgumentValue::anyFileName(options.startScript));
    table.addFlag("--headless", options.headless);
    // The lower bound of 1 makes "--frames 0" an error rather than a run without frames.
    table.addSwitch("--frames", mvArgumentValue::wholeNumber(options.loop.frameLimit, 1, std::numeric_limits<int64_t>::max()));
    // The upper bound is the largest finite float, so infinity is out of range.
    table.addSwitch("--step", mvArgumentValue::number(options.loop.fixedStep, 0, std::numeric_limits<float>::max()));
    table.addSwitch("--screenshot", mvArgumentValue::fileName(options.screenshot));
    table.addSwitch("--input", mvArgumentValue::fileName(options.input));
    // The screenshot is written at the end of the run, over whatever file it names.
    table.addDistinctFiles("--screenshot", options.screenshot, "-i", options.startScript);
    table.addDistinctFiles("--screenshot", options.screenshot, "--input", options.input);
    // Without "-i" startScript is empty and the run uses the default script, a name the "-i"
    // comparison above does not know. So "--screenshot init.script" alone is refused here.
    table.addRule([&options]() -> std::optional<std::string> {
        if (!options.startScript.empty() || !namesSameFile(options.screenshot, DEFAULT_START_SCRIPT))
            return std::nullopt;
        return "--screenshot names the same file as the start script " + std::string(DEFAULT_START_SCRIPT);
    });
    table.addAnswer("--help");
    table.addAnswer("--version");
    // Malformed is the one verdict that fails.
    if (table.read(argc, argv, error) == mvCommandLineVerdict::Malformed) return false;
    options.help = table.given("--help");
    options.version = table.given("--version");
    return true;
}

std::string runOptionsHelp() {
    return "Usage: mvengine [-i FILE] [switches]\n"
           "  -i FILE            run FILE as the start script (default init.script)\n"
           "  --headless         no window on screen, no message boxes (print to standard output)\n"
           "  --frames N         end after N frames\n"
           "  --step S           give every frame S seconds, so runs repeat exactly\n"
           "  --screenshot FILE  write the last frame shown to the PNG file FILE\n"
           "  --input FILE       replay keyboard and mouse input from FILE\n"
           "  --help             print this list and end\n"
           "  --version          print the version and end\n";
}
