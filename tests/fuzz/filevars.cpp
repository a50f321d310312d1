// Rewriting the assignment statements of script variables over arbitrary script files. Byte 0
// picks the variables to write (bits 0-3, names among a few that also prefix each other) and
// their values (bit 4: short or spanning literals); the rest is the file. Checked: each target
// is the matched line or a statement that is nothing but the assignment, so every other line
// survives in order; and a second rewrite with the same variables changes nothing where the
// first replaced whole assignments.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "script/mvFileVars.h"
#include "script/mvLanguage.h"

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

bool startsLine(const std::string& text, size_t at) { return at == 0 || text[at - 1] == '\n'; }

// The lines of text, each without its line end.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initScriptLanguage();
    std::atexit(shutdownScriptLanguage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const char* const names[] = {"a", "ab", "speed", "b"};
    const char* const literals[2][4] = {{"1", "2.5", "\"x\"", "[1, 2]"},
                                        {"-2147483647 - 1", "'it' + \"'s\"", "\"two\nlines\"",
                                         "[[], 'a;b']"}};
    std::vector<mvFileVar> vars;
    for (size_t i = 0; i < 4; ++i) {
        if (data[0] & (1u << i))
            vars.push_back({names[i], literals[(data[0] >> 4) & 1][i]});
    }
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
    const mvFileVarsPlan plan = planFileVars(file, vars);
    check(plan.edits.size() + plan.appended.size() == vars.size());

    // Every edit replaces a line, or a statement that begins a line; nothing between edits
    // changes, in order, and the appended statements end the text.
    std::string expected;
    size_t copied = 0;
    for (const mvFileVarsEdit& edit : plan.edits) {
        check(copied <= edit.start && edit.start < edit.end && edit.end <= plan.text.size());
        check(startsLine(plan.text, edit.start) && plan.text[edit.start] == '$');
        const bool wholeLine = edit.end == plan.text.size() || plan.text[edit.end] == '\n';
        check(wholeLine || plan.text[edit.end - 1] == ';');
        expected.append(plan.text, copied, edit.start - copied);
        expected += edit.statement;
        copied = edit.end;
    }
    expected.append(plan.text, copied);
    for (const std::string& statement : plan.appended)
        expected += statement + "\n";

    const std::optional<std::string> rewritten = rewriteFileVars(file, vars);
    if (!rewritten) {
        check(plan.parses);  // only a text that parses is refused
        return 0;
    }
    check(*rewritten == expected);
    // Lines outside the edits survive in order (a multi-line target takes its own lines only).
    std::vector<std::string_view> kept;
    copied = 0;
    for (const mvFileVarsEdit& edit : plan.edits) {
        for (std::string_view line :
             linesOf(std::string_view(plan.text).substr(copied, edit.start - copied)))
            kept.push_back(line);
        copied = plan.text.find('\n', edit.end);
        copied = copied == std::string::npos ? plan.text.size() : copied + 1;
    }
    for (std::string_view line : linesOf(std::string_view(plan.text).substr(copied)))
        kept.push_back(line);
    size_t next = 0;
    for (std::string_view line : linesOf(*rewritten)) {
        if (next < kept.size() && line == kept[next])
            ++next;
    }
    check(next == kept.size());

    // A fixed point: the written statements are found again and rewritten as they are (unless
    // the rewrite mended a text that did not parse, which is then read by the other rule, or
    // replaced only the first line of a longer statement, whose rest may then read apart).
    const bool partial = std::any_of(plan.edits.begin(), plan.edits.end(),
                                     [](const mvFileVarsEdit& edit) { return edit.partial; });
    if (!partial && planFileVars(*rewritten, vars).parses == plan.parses) {
        const std::optional<std::string> again = rewriteFileVars(*rewritten, vars);
        check(again && *again == *rewritten);
    }
    return 0;
}
