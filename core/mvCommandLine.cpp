// The command-line table and its reader.
#include "core/mvCommandLine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

template <typename Number>
std::string numberText(Number value) {
    // Without a precision, to_chars writes the shortest text that reads back as the same value, so
    // a float limit of 0.1 shows as "0.1".
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

template <typename Number>
std::string rangeText(const char* kind, Number min, Number max) {
    // A max equal to the type's own largest value means no upper limit, so min 1 reads "a whole
    // number, 1 or more", while 1 and 8 read "a whole number from 1 to 8".
    if (max == std::numeric_limits<Number>::max()) return std::string(kind) + ", " + numberText(min) + " or more";
    return std::string(kind) + " from " + numberText(min) + " to " + numberText(max);
}

// The whole of text as a number of that type; nothing for anything else ("5x", "", " 5").
template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
    Number value{};
    const char* end = text.data() + text.size();
    // from_chars skips no spaces and takes no leading plus, and it reports a value too large for
    // the type as an error instead of wrapping it.
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || stop != end || text.empty()) return std::nullopt;
    return value;
}

template <typename Whole>
mvArgumentValue::Store wholeStore(Whole& target, Whole min, Whole max) {
    // The target is held by reference and must outlive the store. It is written only after the
    // checks pass, so refused text leaves the caller's default in place.
    return [&target, min, max](std::string_view text) {
        const std::optional<Whole> value = parseNumber<Whole>(text);
        if (!value || *value < min || *value > max) return false;
        target = *value;
        return true;
    };
}

template <typename Target>
mvArgumentValue::Store numberStore(Target& target, float min, float max) {
    return [&target, min, max](std::string_view text) {
        const std::optional<float> value = parseNumber<float>(text);
        // from_chars accepts "nan" and "inf". NaN would pass both range comparisons, as each is
        // false for it, hence the isfinite test.
        if (!value || !std::isfinite(*value) || *value < min || *value > max) return false;
        target = *value;
        return true;
    };
}

// Why path cannot be read as a file, or nothing when it can. O_NONBLOCK keeps a FIFO from
// blocking the open.
std::optional<std::string> unreadableReason(const std::string& path) {
    // Actually opening the file tests the permissions too, and fstat then examines the very file
    // that was opened, even if the path changes meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat info{};
    std::optional<std::string> reason;
    // A directory opens for reading without an error, so the file type has to be tested
    // separately.
    if (fstat(fd, &info) != 0) reason = std::strerror(errno);
    else if (S_ISDIR(info.st_mode)) reason = std::strerror(EISDIR);
    else if (!S_ISREG(info.st_mode)) reason = "not a regular file";
    ::close(fd);
    return reason;
}

} // namespace

mvArgumentValue mvArgumentValue::wholeNumber(int64_t& target, int64_t min, int64_t max) {
    return {wholeStore(target, min, max), rangeText("a whole number", min, max)};
}

mvArgumentValue mvArgumentValue::wholeNumber(int32_t& target, int32_t min, int32_t max) {
    return {wholeStore(target, min, max), rangeText("a whole number", min, max)};
}

mvArgumentValue mvArgumentValue::wholeNumberOf(int32_t& target, const std::vector<int32_t>& allowed) {
    std::string expectation;
    // Joins the values as prose: 1, 2 and 4 become "1, 2 or 4", and a single value stands alone.
    for (size_t i = 0; i < allowed.size(); ++i)
        expectation.append(i == 0 ? "" : i + 1 == allowed.size() ? " or " : ", ").append(numberText(allowed[i]));
    // The allowed values are copied into the store, so the caller's list may be a temporary; the
    // target may not.
    Store store = [&target, allowed](std::string_view text) {
        const std::optional<int32_t> value = parseNumber<int32_t>(text);
        if (!value || std::ranges::find(allowed, *value) == allowed.end()) return false;
        target = *value;
        return true;
    };
    return {std::move(store), expectation};
}

mvArgumentValue mvArgumentValue::number(float& target, float min, float max) {
    return {numberStore(target, min, max), rangeText("a number", min, max)};
}

// The optional stays empty until a value is accepted, which lets the caller tell a number that was
// left out from one that equals a default.
mvArgumentValue mvArgumentValue::number(std::optional<float>& target, float min, float max) {
    return {numberStore(target, min, max), rangeText("a number", min, max)};
}

mvArgumentValue mvArgumentValue::name(std::string& target, const std::vector<std::string>& names) {
    std::string expectation = "one of";
    for (const std::string& name : names) expectation += " " + name;
    Store store = [&target, names](std::string_view text) {
        if (std::ranges::find(names, text) == names.end()) return false;
        target = text;
        return true;
    };
    return {std::move(store), expectation};
}

mvArgumentValue mvArgumentValue::fileName(std::string& target) {
    Store store = [&target](std::string_view text) {
        // Refusing a leading dash catches a forgotten name: when another switch follows directly,
        // that switch is reported as a bad value instead of being taken as the file.
        if (text.empty() || text.starts_with('-')) return false;
        target = text;
        return true;
    };
    return {std::move(store), "a file name"};
}

mvArgumentValue mvArgumentValue::anyFileName(std::string& target) {
    Store store = [&target](std::string_view text) {
        // A leading dash is allowed here, but it only gets this far as the value of a switch or
        // setting; readArgument refuses a plain argument that starts with one.
        if (text.empty()) return false;
        target = text;
        return true;
    };
    return {std::move(store), "a file name"};
}

mvArgumentValue mvArgumentValue::inputFile(std::string& target) {
    mvArgumentValue value = fileName(target);
    // Points at the target itself, so the path that read() opens later is the one stored from the
    // command line.
    value.checkedPath = &target;
    return value;
}

void mvCommandLine::addFlag(std::string name, bool& flag) {
    entries.push_back({EntryKind::Flag, std::move(name), std::nullopt, &flag});
}

void mvCommandLine::addAnswer(std::string name) {
    // No flag is attached: read() reports the Answer verdict, and the caller learns which one was
    // asked for through given().
    entries.push_back({EntryKind::Answer, std::move(name), std::nullopt});
}

void mvCommandLine::addSwitch(std::string name, mvArgumentValue value) {
    entries.push_back({EntryKind::Switch, std::move(name), std::move(value)});
}

void mvCommandLine::addArgument(std::string placeholder, mvArgumentValue value, bool required) {
    // Arguments are filled in the order they are added, so an optional one added before a required
    // one takes the first plain word.
    entries.push_back({EntryKind::Argument, std::move(placeholder), std::move(value), nullptr, required});
}

void mvCommandLine::addSetting(std::string name, mvArgumentValue value) {
    entries.push_back({EntryKind::Setting, std::move(name), std::move(value)});
}

void mvCommandLine::addRule(std::function<std::optional<std::string>()> check) { rules.push_back(std::move(check)); }

void mvCommandLine::addDistinctFiles(std::string outputName, const std::string& output, std::string inputName,
                                     const std::string& input) {
    // Both paths are captured by reference because the rule is made before the line is read and
    // runs after it. They must still exist when read() is called.
    addRule([outputName = std::move(outputName), &output, inputName = std::move(inputName),
             &input]() -> std::optional<std::string> {
        if (!namesSameFile(output, input)) return std::nullopt;
        return outputName + " names the same file as " + inputName;
    });
}

void mvCommandLine::addDistinctFileInFolder(const std::string& folderName, const std::string& folder,
                                            const std::string& fileName, std::string inputName,
                                            const std::string& input) {
    addRule([outputName = folderName + "/" + fileName, &folder, fileName, inputName = std::move(inputName),
             &input]() -> std::optional<std::string> {
        // An empty folder is skipped, since joining it with the file name would give a path in the
        // root directory.
        if (folder.empty() || !namesSameFile(folder + "/" + fileName, input)) return std::nullopt;
        return outputName + " names the same file as " + inputName;
    });
}

bool namesSameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    // Compares the files on disk, not the spelling, so a link or a relative path to the same file
    // matches. A path that does not exist, or cannot be examined, counts as different.
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, error);
}

mvCommandLine::Entry* mvCommandLine::findSwitch(std::string_view arg) {
    // Argument and setting names are left out, so typing an argument's placeholder does not select
    // it as a switch.
    for (Entry& entry : entries)
        if (entry.kind != EntryKind::Argument && entry.kind != EntryKind::Setting && entry.name == arg) return &entry;
    return nullptr;
}

mvCommandLine::Entry* mvCommandLine::findSetting(std::string_view arg) {
    // Only the first equals sign separates name from value, so "title=a=b" sets title to "a=b".
    const size_t equals = arg.find('=');
    for (Entry& entry : entries)
        if (entry.kind == EntryKind::Setting && equals != std::string_view::npos && entry.name == arg.substr(0, equals))
            return &entry;
    return nullptr;
}

bool mvCommandLine::readValue(Entry& entry, std::string_view text, std::string& error) {
    // A second value would silently replace or be dropped for the first: neither is what was meant.
    if (entry.given) {
        error = entry.name + " given twice";
        return false;
    }
    if (!entry.value->read(text)) {
        const char* verb = entry.kind == EntryKind::Switch ? " needs " : " must be ";
        error = entry.name + verb + entry.value->expected() + ", not \"" + std::string(text) + "\"";
        return false;
    }
    // Set only after the value is accepted; read() relies on it to find missing arguments and to
    // choose which files to open.
    entry.given = true;
    return true;
}

// Tries a word as a switch, then as the next open argument, then as a setting. The index is passed
// by reference so that a switch can consume the word after it.
bool mvCommandLine::readArgument(int argc, const char* const* argv, int& i, std::string& error) {
    const std::string_view arg = argv[i];
    if (Entry* entry = findSwitch(arg)) {
        if (!entry->value) {
            // Flags and answers carry no value, so repeating one is harmless and skips the "given
            // twice" check.
            entry->given = true;
            if (entry->flag) *entry->flag = true;
            return true;
        }
        if (i + 1 == argc) {
            error = entry->name + " needs " + entry->value->expected();
            return false;
        }
        // The next word is taken whatever it looks like, so a switch can receive a negative number
        // such as "-5".
        return readValue(*entry, argv[++i], error);
    }
    // Tested before the arguments are filled, so a mistyped switch is reported and does not become
    // an argument's value.
    if (arg.starts_with('-')) {
        error = "unknown switch \"" + std::string(arg) + "\"";
        return false;
    }
    const auto place = std::ranges::find_if(
        entries, [](const Entry& entry) { return entry.kind == EntryKind::Argument && !entry.given; });
    // Settings are reached only once every argument has a value: while one is open, even an
    // optional one, "size=3" goes to it.
    if (place != entries.end()) return readValue(*place, arg, error);
    if (Entry* setting = findSetting(arg)) return readValue(*setting, arg.substr(arg.find('=') + 1), error);
    const bool takesSettings =
        std::ranges::any_of(entries, [](const Entry& entry) { return entry.kind == EntryKind::Setting; });
    const bool looksLikeSetting = takesSettings && arg.find('=') != std::string_view::npos;
    error = std::string(looksLikeSetting ? "unknown setting" : "unexpected argument") + " \"" + std::string(arg) + "\"";
    return false;
}

mvCommandLineVerdict mvCommandLine::read(int argc, const char* const* argv, std::string& error) {
    // Reading stops at the first bad word; targets written by earlier words keep their new values.
    for (int i = 1; i < argc; ++i)
        if (!readArgument(argc, argv, i, error)) return mvCommandLineVerdict::Malformed;
    // Comes before the check for missing arguments, so an answer switch works on its own. A
    // malformed word anywhere on the line still takes precedence.
    if (std::ranges::any_of(entries, [](const Entry& entry) { return entry.kind == EntryKind::Answer && entry.given; }))
        return mvCommandLineVerdict::Answer;
    for (const Entry& entry : entries) {
        if (entry.kind == EntryKind::Argument && entry.required && !entry.given) {
            error = entry.name + " missing";
            return mvCommandLineVerdict::Malformed;
        }
    }
    // A line the rules refuse is malformed whether or not its input files can be read.
    for (const auto& rule : rules) {
        if (std::optional<std::string> broken = rule()) {
            error = std::move(*broken);
            return mvCommandLineVerdict::Malformed;
        }
    }
    // Files are opened last, and only for values that were given, so an optional input left out is
    // not an error.
    for (const Entry& entry : entries) {
        const std::string* path = entry.value ? entry.value->inputPath() : nullptr;
        if (!entry.given || !path) continue;
        if (const std::optional<std::string> reason = unreadableReason(*path)) {
            error = "cannot read \"" + *path + "\": " + *reason;
            return mvCommandLineVerdict::Unusable;
        }
    }
    return mvCommandLineVerdict::Go;
}

bool mvCommandLine::given(std::string_view name) const {
    // Matches entries of every kind, including arguments by their placeholder; a name that was not
    // added gives false.
    return std::ranges::any_of(entries, [name](const Entry& entry) { return entry.name == name && entry.given; });
}
