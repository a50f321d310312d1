// Rewriting the assignment statements of script variables over arbitrary script files. Byte 0
// picks the variables to write (bits 0-3, names among a few that also prefix each other; bit 5
// names the first one twice) and their values (bit 4: short or spanning literals); the rest is
// the file. Checked, against the raw bytes of the file: the rewritten file is the file with
// the planned edits and insertions and nothing else (CRs included), the text from the first
// zero byte on, and in a text that does not parse from its first error on, unchanged; the
// engine runs the same of it as of the file, but for the written assignments (the same
// top-level statements in the same order, the targets aside, and as many parse reports); in a
// text that parses, each written assignment is the last top-level statement that assigns its
// variable; each target is the matched line or a statement that is nothing but the
// assignment, so every other line survives in order; and a second rewrite with the same
// variables changes nothing where the first replaced whole assignments.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "script/mvBlock.h"
#include "script/mvFileVars.h"
#include "script/mvLanguage.h"
#include "script/mvLexer.h"
#include "script/mvNodesAssign.h"
#include "script/mvParser.h"
#include "script/mvScript.h"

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

void ignoreReport(const std::string&) {}

// A script that only holds a parsed text: nothing of it runs, its destructor block neither.
class ReadScript final : public mvScript {
public:
    ~ReadScript() override { setDestructor(nullptr); }
    std::vector<mvBlock*> takeStatements() { return takeChildren(); }
};

// What the engine runs of a script text: its top-level statements as the parser reads them (up
// to the first zero byte), each with its offset, and the number of reports of the parse; and
// which statements are assignments.
struct Run {
    std::vector<std::pair<size_t, std::string>> statements;
    std::vector<bool> assigns;
    uint64_t reports = 0;
};

Run runOf(const std::string& text) {
    const mvScriptErrorHook hook = scriptErrorHook();
    setScriptErrorHook(ignoreReport);
    const uint64_t reportsBefore = scriptErrorCount();
    Run run;
    {
        ReadScript script;
        std::vector<const char*> ends;
        std::vector<const char*> starts;
        mvParser(text.c_str(), 0).parseStatementList(&script, &ends, &starts);
        const std::vector<mvBlock*> statements = script.takeStatements();
        const char* from = text.c_str();
        for (size_t i = 0; i < ends.size(); ++i) {
            mvCursor cursor{from, 0};
            skipBlanks(cursor);
            // Function and destructor definitions in front of a statement are an entry of their
            // own: an assignment after them is a target like any other.
            if (cursor.pos < starts[i]) {
                run.statements.emplace_back(size_t(cursor.pos - text.c_str()), std::string(cursor.pos, starts[i]));
                run.assigns.push_back(false);
            }
            run.statements.emplace_back(size_t(starts[i] - text.c_str()), std::string(starts[i], ends[i]));
            run.assigns.push_back(dynamic_cast<mvBAssign*>(statements[i]) != nullptr);
            from = ends[i];
        }
        for (mvBlock* statement : statements)
            deleteNode(statement);
    }
    run.reports = scriptErrorCount() - reportsBefore;
    setScriptErrorHook(hook);
    return run;
}

// The texts of run's statements but for those that begin at one of skipped or read as one of
// written, in order; counts the ones that read as one of written.
std::vector<std::string> otherStatements(const Run& run, const std::vector<size_t>& skipped,
                                         const std::vector<std::string>& written,
                                         size_t& writtenCount) {
    std::vector<std::string> others;
    for (const auto& [start, statement] : run.statements) {
        if (std::find(skipped.begin(), skipped.end(), start) != skipped.end())
            continue;
        if (std::find(written.begin(), written.end(), statement) != written.end())
            ++writtenCount;
        else
            others.push_back(statement);
    }
    return others;
}

// True when an assignment statement's text sets "$name": "$name" (or "global $name"), blanks,
// and "=" that is not "==".
bool setsVariable(std::string_view statement, const std::string& name) {
    if (statement.starts_with("global") && statement.size() > 6 && !isNameChar(statement[6])) {
        statement.remove_prefix(6);
        mvCursor cursor{statement.data(), 0};
        skipBlanks(cursor);
        statement.remove_prefix(size_t(cursor.pos - statement.data()));
    }
    const std::string variable = "$" + name;
    if (!statement.starts_with(variable) ||
        (statement.size() > variable.size() && isNameChar(statement[variable.size()])))
        return false;
    const std::string rest(statement.substr(variable.size()));
    mvCursor cursor{rest.c_str(), 0};
    skipBlanks(cursor);
    return cursor.peek() == '=' && cursor.peekAt(1) != '=';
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
    const size_t distinct = vars.size();
    if ((data[0] & 0x20) && !vars.empty())
        vars.push_back(vars.front());  // a variable named twice is written once
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const mvFileVarsPlan plan = planFileVars(text, vars);
    check(plan.refused || plan.edits.size() + plan.inserted.size() == distinct);

    // Every edit replaces a line (without its line end), or a statement that begins a line;
    // nothing between edits changes, in order, and the inserted statements come at their
    // place, each on its line with the text's line end.
    check(plan.insertAt <= plan.keptFrom &&
          plan.keptFrom <= std::min(text.find('\0'), text.size()));
    check(plan.lineEnd == "\n" || plan.lineEnd == "\r\n");
    std::string expected;
    size_t copied = 0;
    for (const mvFileVarsEdit& edit : plan.edits) {
        check(copied <= edit.start && edit.start < edit.end && edit.end <= plan.insertAt);
        check(startsLine(text, edit.start) && text[edit.start] == '$');
        // A line ends at a line end, or where the engine stops reading.
        const bool wholeLine = edit.end == std::min(text.find('\0'), text.size()) ||
                               text[edit.end] == '\n' || text.compare(edit.end, 2, "\r\n") == 0;
        check(wholeLine || text[edit.end - 1] == ';');
        expected.append(text, copied, edit.start - copied);
        expected += edit.statement;
        copied = edit.end;
    }
    expected.append(text, copied, plan.insertAt - copied);
    if (!plan.inserted.empty() && !startsLine(expected, expected.size()))
        expected += plan.lineEnd;
    for (const std::string& statement : plan.inserted)
        expected += statement + plan.lineEnd;
    expected.append(text, plan.insertAt);

    const Run before = runOf(text);

    const bool partial = std::any_of(plan.edits.begin(), plan.edits.end(),
                                     [](const mvFileVarsEdit& edit) { return edit.partial; });
    const std::optional<std::string> rewritten = rewriteFileVars(text, vars);
    if (!rewritten) {
        // Refused: by the plan, or when a statement would not read as one: a new one at the end
        // of a text that parses (an open comment, a last statement without ";"), or the rest
        // of a statement whose first line was replaced.
        check(plan.refused || partial || (plan.parses && !plan.inserted.empty()));
        return 0;
    }
    check(!plan.refused && *rewritten == expected);
    check(rewritten->ends_with(std::string_view(text).substr(plan.keptFrom)));

    // The engine runs the same, but for the written assignments.
    std::vector<size_t> targets;
    std::vector<std::string> written(plan.inserted);
    for (const mvFileVarsEdit& edit : plan.edits) {
        targets.push_back(edit.start);
        written.push_back(edit.statement);
    }
    const Run after = runOf(*rewritten);
    check(after.reports == before.reports);
    size_t writtenBefore = 0;
    size_t writtenAfter = 0;
    check(otherStatements(before, targets, written, writtenBefore) ==
          otherStatements(after, {}, written, writtenAfter));
    check(writtenAfter == writtenBefore + written.size());

    // In a text that parses, each written assignment decides its variable's value: no
    // top-level statement after it assigns the variable again.
    if (plan.parses) {
        for (const std::string& statement : written) {
            const std::string name = statement.substr(1, statement.find(' ') - 1);
            size_t last = after.statements.size();
            for (size_t i = 0; i < after.statements.size(); ++i)
                if (after.assigns[i] && setsVariable(after.statements[i].second, name))
                    last = i;
            check(last < after.statements.size() && after.statements[last].second == statement);
        }
    }

    // Lines outside the edits survive in order (a multi-line target takes its own lines only;
    // statements inserted in the middle of a line cut it in two).
    std::vector<std::string_view> kept;
    copied = 0;
    for (const mvFileVarsEdit& edit : plan.edits) {
        for (std::string_view line :
             linesOf(std::string_view(text).substr(copied, edit.start - copied)))
            kept.push_back(line);
        copied = text.find('\n', edit.end);
        copied = copied == std::string::npos ? text.size() : copied + 1;
    }
    const size_t cut = plan.inserted.empty() ? text.size() : plan.insertAt;
    if (copied < cut) {
        for (std::string_view line :
             linesOf(std::string_view(text).substr(copied, cut - copied)))
            kept.push_back(line);
    }
    for (std::string_view line : linesOf(std::string_view(text).substr(std::max(cut, copied))))
        kept.push_back(line);
    // A line cut in two ends in the text's line end, CR included.
    const auto withoutCR = [](std::string_view line) {
        return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
    };
    size_t next = 0;
    for (std::string_view line : linesOf(*rewritten)) {
        if (next < kept.size() && withoutCR(line) == withoutCR(kept[next]))
            ++next;
    }
    check(next == kept.size());

    // A fixed point: the written statements are found again and rewritten as they are (unless
    // only the first line of a longer statement was replaced).
    if (!partial) {
        const std::optional<std::string> again = rewriteFileVars(*rewritten, vars);
        check(again && *again == *rewritten);
    }
    return 0;
}
