// Command lines read from a table. A program declares each of its switches ("--frames N"),
// answers ("--help"), plain arguments (OUTPUT) and settings ("rate=R") with the kind and range of
// its value, and one reader takes every argument through its entry: none is read unchecked, and
// an argument that no entry takes is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The kind and range of one value, and where it goes once read.
class mvArgumentValue {
public:
    // Stores the value of a text; false, storing nothing, when the text is not of the kind and range.
    using Store = std::function<bool(std::string_view)>;

    // A decimal whole number from min to max.
    static mvArgumentValue wholeNumber(int64_t& target, int64_t min, int64_t max);
    static mvArgumentValue wholeNumber(int32_t& target, int32_t min, int32_t max);
    // One of the whole numbers given.
    static mvArgumentValue wholeNumberOf(int32_t& target, const std::vector<int32_t>& allowed);
    // A finite decimal number from min to max ("0.5", "1e3").
    static mvArgumentValue number(float& target, float min, float max);
    static mvArgumentValue number(std::optional<float>& target, float min, float max);
    // One of the names given.
    static mvArgumentValue name(std::string& target, const std::vector<std::string>& names);
    // A file name: not empty and not a switch (it does not start with "-").
    static mvArgumentValue fileName(std::string& target);
    // Any file name, a switch's name included; not empty.
    static mvArgumentValue anyFileName(std::string& target);
    // A file the program reads: a file name that, once the whole line is read, names a regular
    // file the program may open.
    static mvArgumentValue inputFile(std::string& target);

    // Stores the value of text; false, storing nothing, when text is not of this kind and range.
    bool read(std::string_view text) const { return store(text); }
    // What the value must be, for messages: "a whole number from 1 to 8".
    const std::string& expected() const { return expectation; }
    // The file to check once the line is read, for an input file; null for other kinds.
    const std::string* inputPath() const { return checkedPath; }

private:
    mvArgumentValue(Store store, std::string expectation) : store(std::move(store)), expectation(std::move(expectation)) {}

    Store store;
    std::string expectation;
    const std::string* checkedPath = nullptr;
};

// What reading a command line found.
enum class mvCommandLineVerdict {
    Go,        // every argument read: the program goes on
    Answer,    // an answer switch was given (--help): the program answers and ends
    Malformed, // an argument the table does not take (exit code 64 for every program here)
    Unusable,  // the line is well formed, but an input file cannot be read (exit code 1)
};

// Whether a and b name one existing file (by the same path, a link or another name).
bool namesSameFile(const std::string& a, const std::string& b);

// Exit code of a program refused for its command line.
constexpr int EXIT_BAD_ARGUMENTS = 64;

class mvCommandLine {
public:
    // A switch without a value; it sets flag, and given twice it means the same.
    void addFlag(std::string name, bool& flag);
    // A switch that answers and ends the program (--help, --version; given() tells which): while
    // one is given, missing arguments are not asked for and input files are not read.
    void addAnswer(std::string name);
    // A switch whose value is the argument after it, whatever that looks like.
    void addSwitch(std::string name, mvArgumentValue value);
    // A plain argument (one that does not start with "-"): the plain arguments fill these places
    // in the order they were added; placeholder names it in messages ("OUTPUT").
    void addArgument(std::string placeholder, mvArgumentValue value, bool required = true);
    // A setting NAME=VALUE, taken by the plain arguments after every place is filled.
    void addSetting(std::string name, mvArgumentValue value);
    // A rule over values read together (one excludes another, one bounds another): check gives
    // what is wrong with a line it does not take, or nothing. Rules are checked once every
    // argument is read, in the order they were added, and before any input file is looked at.
    void addRule(std::function<std::optional<std::string>()> check);
    // The rule that the file written, output, is no file read, input (by the same path, a link or
    // another name): "<outputName> names the same file as <inputName>", since writing it would
    // destroy what the program reads. Names of files that do not exist yet always differ.
    void addDistinctFiles(std::string outputName, const std::string& output, std::string inputName,
                          const std::string& input);
    // The same rule for the file fileName that the program writes in the folder folder:
    // "<folderName>/<fileName> names the same file as <inputName>".
    void addDistinctFileInFolder(const std::string& folderName, const std::string& folder, const std::string& fileName,
                                 std::string inputName, const std::string& input);

    // Reads argv[1..] through the table, at most once. Malformed: an unknown switch, a plain
    // argument with no place or setting left for it, a value not of its kind and range, a switch
    // or setting with a value given twice, a missing argument, a rule broken. Unusable: an input
    // file that cannot be read. Either way error says what and why, in a line without the
    // program's name.
    mvCommandLineVerdict read(int argc, const char* const* argv, std::string& error);
    // Whether the switch, setting or place of that name took a value.
    bool given(std::string_view name) const;

private:
    enum class EntryKind { Flag, Answer, Switch, Argument, Setting };
    struct Entry {
        EntryKind kind;
        std::string name;
        std::optional<mvArgumentValue> value; // none for flags and answers
        bool* flag = nullptr;
        bool required = false;
        bool given = false;
    };

    // The flag, answer or switch named arg; the setting arg ("NAME=VALUE") sets; null for none.
    Entry* findSwitch(std::string_view arg);
    Entry* findSetting(std::string_view arg);
    // Reads argv[i], and the value after it for a switch that takes one (i then moves on to it);
    // false with the message in error.
    bool readArgument(int argc, const char* const* argv, int& i, std::string& error);
    // Stores text as the entry's value; false with the message in error.
    bool readValue(Entry& entry, std::string_view text, std::string& error);

    std::vector<Entry> entries;
    std::vector<std::function<std::optional<std::string>()>> rules;
};
