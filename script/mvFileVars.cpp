// Rewriting the assignment statements of script variables in the script's own file.
#include "script/mvFileVars.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "core/mvFileIndex.h"
#include "platform/mvFileReplace.h"
#include "script/mvFileBuiltins.h"
#include "script/mvLimits.h"
#include "script/mvLiteralText.h"
#include "script/mvNodesAssign.h"
#include "script/mvNodesValues.h"
#include "script/mvParser.h"
#include "script/mvScript.h"
#include "script/mvTextConv.h"
#include "script/mvVArray.h"
#include "script/mvVariant.h"

namespace {

// The existing text, empty for a missing file, null with errno set when the file is there but
// cannot be read (unreadable, not a regular file, too large) or written.
std::optional<std::string> readExistingText(const std::string& path) {
    struct stat info{};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return std::string();
        }
        return std::nullopt;
    }
    if (access(path.c_str(), W_OK) != 0) {
        return std::nullopt;  // a read-only script stays as it is
    }
    return readFileBytes(path);
}

void ignoreScriptError(const std::string&) {}

// Where the engine reads the script fileName from when that is not a plain file of the working
// directory (a package, or the shipped data folder): a file written under the name would hide
// it from every later run.
std::optional<std::string> readFromElsewhere(const std::string& fileName) {
    struct stat info{};
    if (lstat(fileName.c_str(), &info) == 0 || errno != ENOENT) {
        return std::nullopt;
    }
    const mvFileEntry* entry = findIndexedFile(fileName);
    if (!entry) {
        return std::nullopt;
    }
    if (entry->inPackage) {
        return entry->packagePath;
    }
    return entry->plainPath.empty() ? std::nullopt : std::optional(entry->plainPath);
}

// A script that parses texts for inspection only: parse errors are counted instead of shown,
// and nothing of a text runs (its destructor block is dropped unrun).
class mvScanScript final : public mvScript {
public:
    mvScanScript() : m_hook(scriptErrorHook()), m_errorsBefore(scriptErrorCount()) {
        setScriptErrorHook(ignoreScriptError);
    }
    ~mvScanScript() override {
        setDestructor(nullptr);
        setScriptErrorHook(m_hook);
    }
    mvScanScript(const mvScanScript&) = delete;
    mvScanScript& operator=(const mvScanScript&) = delete;

    std::vector<mvBlock*> takeStatements() { return takeChildren(); }
    uint64_t errorCount() const { return scriptErrorCount() - m_errorsBefore; }

private:
    mvScriptErrorHook m_hook;
    uint64_t m_errorsBefore;
};

// A top-level statement of a text, as offsets into it.
struct mvStatementSpan {
    size_t start;     // its first character after blanks and comments
    size_t ownStart;  // after the function and destructor definitions in front of its own text
    size_t end;       // after its terminator
    bool assigns;     // its root is the operator "="
};

struct mvTextScan {
    std::vector<mvStatementSpan> statements;
    uint64_t errorCount = 0;
};

// The top-level statements of text as the script parser reads them (up to a zero byte); visit,
// when given, sees each statement's span and node before the node is deleted.
using mvStatementVisit = std::function<void(const mvStatementSpan&, const mvBlock&)>;
mvTextScan scanStatements(const std::string& text, const mvStatementVisit& visit = {}) {
    mvScanScript scratch;
    std::vector<const char*> ends;
    std::vector<const char*> starts;
    mvParser(text.c_str(), 0).parseStatementList(&scratch, &ends, &starts);
    mvTextScan scan;
    const char* from = text.c_str();
    const std::vector<mvBlock*> statements = scratch.takeStatements();
    for (size_t i = 0; i < statements.size(); ++i) {
        mvCursor cursor{from, 0};
        skipBlanks(cursor);
        scan.statements.push_back({size_t(cursor.pos - text.c_str()), size_t(starts[i] - text.c_str()),
                                   size_t(ends[i] - text.c_str()),
                                   dynamic_cast<mvBAssign*>(statements[i]) != nullptr});
        if (visit && statements[i]) {
            visit(scan.statements.back(), *statements[i]);
        }
        from = ends[i];
        deleteNode(statements[i]);
    }
    scan.errorCount = scratch.errorCount();
    return scan;
}

// True when the statement assigns "$name" (or "global $name") with the operator "=": the
// statement sets the variable.
bool assignsVariable(const std::string& text, const mvStatementSpan& statement,
                     const std::string& name) {
    if (!statement.assigns) {
        return false;
    }
    mvCursor cursor{text.c_str() + statement.ownStart, 0};
    if (text.compare(statement.ownStart, 6, "global") == 0 && !isNameChar(cursor.peekAt(6))) {
        cursor.pos += 6;
        skipBlanks(cursor);
    }
    const std::string variable = "$" + name;
    if (std::string_view(cursor.pos).substr(0, variable.size()) != variable ||
        isNameChar(cursor.peekAt(int32_t(variable.size())))) {
        return false;
    }
    cursor.pos += variable.size();
    skipBlanks(cursor);
    return cursor.peek() == '=' && cursor.peekAt(1) != '=';
}

// The name of the variable the statement assigns with "=" ("$name" or "global $name"), empty
// when it assigns none: assignsVariable(text, statement, name) holds exactly for that name.
std::string assignedName(const std::string& text, const mvStatementSpan& statement) {
    if (!statement.assigns) {
        return {};
    }
    size_t at = statement.ownStart;
    if (text.compare(at, 6, "global") == 0 && !isNameChar(at + 6 < text.size() ? text[at + 6] : '\0')) {
        mvCursor cursor{text.c_str() + at + 6, 0};
        skipBlanks(cursor);
        at = size_t(cursor.pos - text.c_str());
    }
    if (at >= text.size() || text[at] != '$') {
        return {};
    }
    size_t end = at + 1;
    while (end < text.size() && isNameChar(text[end])) {
        ++end;
    }
    std::string name = text.substr(at + 1, end - at - 1);
    return !name.empty() && assignsVariable(text, statement, name) ? name : std::string();
}

// True when the statement begins a line with "$name", blanks and the operator "=".
bool assignsAtLineStart(const std::string& text, const mvStatementSpan& statement,
                        const std::string& name) {
    const std::string prefix = "$" + name + " ";
    return (statement.ownStart == 0 || text[statement.ownStart - 1] == '\n') &&
           text.compare(statement.ownStart, prefix.size(), prefix) == 0 &&
           assignsVariable(text, statement, name);
}

// The line end of text's first line, which new lines take: "\r\n" or "\n".
std::string lineEndOf(std::string_view text) {
    const size_t end = text.find('\n');
    return end != std::string_view::npos && end > 0 && text[end - 1] == '\r' ? "\r\n" : "\n";
}

// Where the kept part of a text with a report begins: the first top-level statement with a
// report (the parse of a statement depends on nothing before it, so it reports alone what it
// reports in place), or, when none has one, where the parse ended (what ended it reported).
size_t firstReportAt(const std::string& text, const mvTextScan& scan) {
    for (const mvStatementSpan& statement : scan.statements) {
        if (scanStatements(text.substr(statement.start, statement.end - statement.start))
                .errorCount > 0) {
            return statement.start;
        }
    }
    mvCursor cursor{text.c_str() + (scan.statements.empty() ? 0 : scan.statements.back().end), 0};
    skipBlanks(cursor);
    // A comment the text ends inside is the report: the kept part begins with it.
    return size_t((cursor.openComment ? cursor.openComment : cursor.pos) - text.c_str());
}

// Where statements go in front of the statement at keptFrom: before the blanks that lead up
// to it on its line (a place outside any comment, like keptFrom itself), so that a line end
// put in front of them makes no CR end a line.
size_t insertionPoint(const std::string& text, size_t keptFrom) {
    size_t start = keptFrom;
    while (start > 0 && text[start - 1] != '\n' && isBlankChar(text[start - 1])) {
        --start;
    }
    return start;
}

// True when text, read alone, is exactly one statement that assigns "$name" with "=" and
// parses without a report: replacing it drops nothing but that assignment.
bool isLoneAssignment(std::string_view text, const std::string& name) {
    const std::string statement(text);
    const mvTextScan scan = scanStatements(statement);
    return scan.errorCount == 0 && scan.statements.size() == 1 &&
           scan.statements[0].start == 0 && scan.statements[0].end == statement.size() &&
           statement.ends_with(';') && assignsAtLineStart(statement, scan.statements[0], name);
}

// The line of text that holds offset: [start, end) without its line end (a CR before the
// newline is part of the line end).
std::pair<size_t, size_t> lineAround(const std::string& text, size_t offset) {
    const size_t start = offset == 0 ? 0 : text.rfind('\n', offset - 1) + 1;
    const size_t newline = text.find('\n', offset);
    if (newline == std::string::npos) {
        return {start, text.size()};
    }
    return {start, newline > offset && text[newline - 1] == '\r' ? newline - 1 : newline};
}

// Whether text[from, to) or a line that begins in it begins with "$name " for one of vars.
// Each line start is looked up once among the names, so the cost does not grow with lines
// times names.
bool beginsWithAVariable(std::string_view text, size_t from, size_t to,
                         const std::vector<mvFileVar>& vars) {
    std::set<std::string_view> names;
    std::vector<std::string_view> spaced;  // names with a blank: looked for as they are
    for (const mvFileVar& var : vars) {
        if (var.name.find(' ') == std::string::npos) {
            names.insert(var.name);
        } else {
            spaced.push_back(var.name);
        }
    }
    const std::string_view part = text.substr(from, to - from);
    for (size_t start = 0; start < part.size();) {
        const size_t lineEnd = std::min(part.find('\n', start), part.size());
        const std::string_view line = part.substr(start, lineEnd - start);
        if (line.starts_with('$')) {
            const size_t blank = line.find(' ');
            if (blank != std::string_view::npos && names.contains(line.substr(1, blank - 1))) {
                return true;
            }
            for (const std::string_view name : spaced) {
                if (line.size() > name.size() + 1 && line.substr(1, name.size()) == name && line[name.size() + 1] == ' ') {
                    return true;
                }
            }
        }
        start = lineEnd + 1;
    }
    return false;
}

// The text of each top-level statement, in order; of those whose own text begins at one of
// skipped only the definitions in front of it, if any.
std::vector<std::string_view> statementTexts(std::string_view text, const mvTextScan& scan,
                                             std::vector<size_t> skipped) {
    std::sort(skipped.begin(), skipped.end());
    std::vector<std::string_view> texts;
    for (const mvStatementSpan& statement : scan.statements) {
        const bool isSkipped = std::binary_search(skipped.begin(), skipped.end(), statement.ownStart);
        const size_t end = isSkipped ? statement.ownStart : statement.end;
        if (end > statement.start) {
            texts.push_back(text.substr(statement.start, end - statement.start));
        }
    }
    return texts;
}

bool isScriptName(const std::string& name) {
    if (name.empty() || name == "_" || (name.size() == 1 && name[0] >= '0' && name[0] <= '9')) {
        return false;  // "$_" and "$0" to "$9" are not variables
    }
    for (const char c : name) {
        if (!isNameChar(c)) {
            return false;
        }
    }
    return true;
}

// planFileVars with the scan of the text, which the parser reads up to its first zero byte: the
// scan of the whole text is that of the part read.
mvFileVarsPlan planAfterScan(std::string_view original, const std::vector<mvFileVar>& vars,
                             const mvTextScan& before) {
    const std::string text(original);
    const size_t zero = std::min(original.find('\0'), original.size());
    const std::string read(original.substr(0, zero));
    mvFileVarsPlan plan;
    plan.lineEnd = lineEndOf(read);
    plan.parses = before.errorCount == 0;
    plan.keptFrom = plan.parses ? read.size() : firstReportAt(read, before);
    // New statements go after the last statement, in front of function definitions that may
    // follow it (text after them would continue their statement), or in a text that does not
    // parse just above the statement with the error.
    mvCursor last{read.c_str() + (before.statements.empty() ? 0 : before.statements.back().end), 0};
    skipBlanks(last);
    const size_t afterLast = plan.parses ? size_t(last.pos - read.c_str()) : plan.keptFrom;
    plan.insertAt = plan.parses && afterLast == read.size() ? afterLast : insertionPoint(text, afterLast);
    plan.refused = !plan.parses && beginsWithAVariable(text, plan.keptFrom, zero, vars);

    // The last statement before the kept part that assigns each variable, found in one pass, and
    // the edits' spans by start: the cost grows with the statements plus the variables, not with
    // their product.
    std::map<std::string, const mvStatementSpan*> lastAssignment;
    for (const mvStatementSpan& statement : before.statements) {
        if (statement.start < plan.keptFrom) {
            if (std::string name = assignedName(read, statement); !name.empty()) {
                lastAssignment[std::move(name)] = &statement;
            }
        }
    }
    std::map<size_t, size_t> editSpans;
    const auto overlapsAnEdit = [&editSpans](size_t start, size_t end) {
        const auto after = editSpans.lower_bound(end);
        return after != editSpans.begin() && std::prev(after)->second > start;
    };
    std::set<std::string> written;
    for (const mvFileVar& var : vars) {
        if (!written.insert(var.name).second) {
            continue;  // the same variable named again: one assignment
        }
        std::string statement = "$" + var.name + " = " + var.literal + ";";
        // The assignment that decides the value: the last top-level statement before the kept
        // part that assigns the variable. It is rewritten when it begins a line; otherwise the
        // new one goes after it.
        const auto found = lastAssignment.find(var.name);
        const mvStatementSpan* decides = found != lastAssignment.end() ? found->second : nullptr;
        if (!decides || !assignsAtLineStart(read, *decides, var.name)) {
            plan.inserted.push_back(std::move(statement));
            continue;
        }
        const bool partial =
            !isLoneAssignment(original.substr(decides->ownStart, decides->end - decides->ownStart), var.name);
        const auto [start, end] = partial ? lineAround(read, decides->ownStart)
                                          : std::pair(decides->ownStart, decides->end);
        if (end > plan.insertAt) {
            plan.refused = true;  // the line runs on past where new statements go
        } else if (overlapsAnEdit(start, end)) {
            plan.inserted.push_back(std::move(statement));
        } else {
            editSpans.emplace(start, end);
            plan.edits.push_back({start, end, std::move(statement), partial});
        }
    }
    std::sort(plan.edits.begin(), plan.edits.end(),
              [](const mvFileVarsEdit& a, const mvFileVarsEdit& b) { return a.start < b.start; });
    return plan;
}

}  // namespace

mvFileVarsPlan planFileVars(std::string_view original, const std::vector<mvFileVar>& vars) {
    return planAfterScan(original, vars, scanStatements(std::string(original)));
}

std::optional<std::string> rewriteFileVars(std::string_view original,
                                           const std::vector<mvFileVar>& vars) {
    const std::string text(original);
    const mvTextScan before = scanStatements(text);
    const mvFileVarsPlan plan = planAfterScan(original, vars, before);
    if (plan.refused) {
        return std::nullopt;
    }
    // The new text, where its written statements lie, and where the targets began.
    std::string result;
    std::vector<std::pair<size_t, size_t>> written;
    std::vector<size_t> targets;
    size_t copied = 0;
    for (const mvFileVarsEdit& edit : plan.edits) {
        result.append(text, copied, edit.start - copied);
        written.emplace_back(result.size(), result.size() + edit.statement.size());
        targets.push_back(edit.start);
        result += edit.statement;
        copied = edit.end;
    }
    assert(copied <= plan.insertAt);
    result.append(text, copied, plan.insertAt - copied);
    if (!plan.inserted.empty() && !result.empty() && result.back() != '\n') {
        result += plan.lineEnd;
    }
    for (const std::string& statement : plan.inserted) {
        written.emplace_back(result.size(), result.size() + statement.size());
        result += statement + plan.lineEnd;
    }
    result.append(text, plan.insertAt);

    // The engine must run the same of the new text, but for the written statements, and each
    // written statement of a variable given with its value must assign a constant equal to it:
    // its literal is read back in the parse of the new text itself.
    std::map<std::string, const mvVariant*> values;
    for (const mvFileVar& var : vars) {
        if (var.value) {
            values.emplace(var.name, var.value);  // a name given twice is written from its first
        }
    }
    std::set<size_t> writtenAt;
    for (const std::pair<size_t, size_t>& statement : written) {
        writtenAt.insert(statement.first);
    }
    size_t readBack = 0;
    const mvTextScan after =
        scanStatements(result, [&](const mvStatementSpan& span, const mvBlock& node) {
            if (writtenAt.contains(span.ownStart)) {
                const auto found = values.find(assignedName(result, span));
                readBack += found != values.end() && assignsValue(node, *found->second) ? 1 : 0;
            }
        });
    if (after.errorCount != before.errorCount || readBack != values.size()) {
        return std::nullopt;
    }
    std::set<std::pair<size_t, size_t>> spans;
    for (const mvStatementSpan& span : after.statements) {
        spans.emplace(span.ownStart, span.end);
    }
    std::vector<size_t> writtenStarts;
    for (const std::pair<size_t, size_t>& statement : written) {
        if (!spans.contains(statement)) {
            return std::nullopt;
        }
        writtenStarts.push_back(statement.first);
    }
    if (statementTexts(result, after, writtenStarts) != statementTexts(text, before, targets)) {
        return std::nullopt;
    }
    return result;
}

bool writeFileVars(const std::string& fileName, const std::vector<mvFileVar>& vars, std::string* reason) {
    std::string failure;
    const bool written = [&] {
        if (fileName.empty() || fileName.find('\0') != std::string::npos) {
            return false;
        }
        // A symbolic link is followed by the read and by the replacement, so the link stays a link.
        const std::optional<std::string> text = readExistingText(fileName);
        if (!text) {
            failure = std::strerror(errno);
            return false;
        }
        const std::optional<std::string> rewritten = rewriteFileVars(*text, vars);
        return rewritten && replaceFileContent(fileName, *rewritten, failure);
    }();
    if (reason) {
        *reason = std::move(failure);
    }
    return written;
}

std::optional<std::string> quoteScriptText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // Runs that lack one of the quote characters, each quoted with the one it lacks.
    std::string result;
    while (result.empty() || !text.empty()) {
        const size_t doubleQuote = text.find('"');
        const size_t singleQuote = text.find('\'');
        const bool useSingle = doubleQuote < singleQuote;
        const size_t runLength = useSingle ? singleQuote : doubleQuote;
        const char quote = useSingle ? '\'' : '"';
        result += result.empty() ? "" : " + ";
        result.append(1, quote).append(text.substr(0, runLength)).append(1, quote);
        text.remove_prefix(std::min(runLength, text.size()));
    }
    return result;
}

std::optional<std::string> fileSourceText(const mvVariant& value) {
    std::string literal;
    if (!appendLiteral(value, 0, literal)) {
        return std::nullopt;
    }
    return literal;
}

bool updateScriptFileVars(mvScript& script, const mvArgList& names, std::string* reason) {
    if (names.empty()) {
        return false;
    }
    // The values are held until the rewrite has checked that the new file reads them back.
    std::vector<mvVariant*> held;
    const bool written = [&] {
        std::vector<mvFileVar> vars;
        for (const mvVariant* nameValue : names) {
            const std::string name = nameValue->toText();
            mvVariant* value = script.getGlobal(name);
            if (!value) {
                continue;
            }
            held.push_back(value);
            std::optional<std::string> literal =
                isScriptName(name) ? fileSourceText(*value) : std::nullopt;
            if (!literal) {
                return false;
            }
            vars.push_back({name, std::move(*literal), value});
        }
        if (const std::optional<std::string> source = readFromElsewhere(script.getFileName())) {
            reportScriptError(nullptr, "Script \"" + script.getFileName() + "\" is read from \"" +
                                           *source + "\": a file of that name would hide it");
            return false;
        }
        return writeFileVars(script.getFileName(), vars, reason);
    }();
    for (mvVariant* value : held) {
        value->release();
    }
    return written;
}
