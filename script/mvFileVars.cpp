// Rewriting the assignment lines of script variables in the script's own file.
#include "script/mvFileVars.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "script/mvFileBuiltins.h"
#include "script/mvScript.h"
#include "script/mvVariant.h"

namespace {

// The file a rewrite replaces: a symbolic link is followed, so the link stays a link.
std::optional<std::string> resolveTarget(const std::string& fileName) {
    struct stat info{};
    if (lstat(fileName.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return fileName;
    }
    char resolved[PATH_MAX];
    if (realpath(fileName.c_str(), resolved) == nullptr) {
        return std::nullopt;  // a dangling or looping link
    }
    return std::string(resolved);
}

// The existing lines, an empty list for a missing file, null when the file is there but
// cannot be read (unreadable, not a regular file, too large).
std::optional<std::vector<std::string>> readExistingLines(const std::string& path) {
    struct stat info{};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return std::vector<std::string>();
        }
        return std::nullopt;
    }
    if (access(path.c_str(), W_OK) != 0) {
        return std::nullopt;  // a read-only script stays as it is
    }
    const std::optional<std::string> bytes = readFileBytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    return splitScriptLines(*bytes);
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += size_t(wrote);
    }
    return true;
}

// Writes text to a new file next to path and renames it over path. The new file gets the
// mode of the file it replaces (a new script the default mode under the umask).
bool replaceFile(const std::string& path, const std::string& text) {
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = directory + "." + base + "." + std::to_string(getpid()) + "." +
                    std::to_string(attempt) + ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    struct stat original{};
    bool written = true;
    if (stat(path.c_str(), &original) == 0) {
        written = fchmod(fd, original.st_mode & 07777) == 0;
    }
    written = written && writeAll(fd, text) && fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> splitScriptLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\0') {
            std::string_view line = text.substr(start, i - start);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            lines.emplace_back(line);
            start = i + 1;
        }
    }
    if (lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

void applyFileVars(std::vector<std::string>& lines, const std::vector<mvFileVar>& vars) {
    const size_t readCount = lines.size();
    for (const mvFileVar& var : vars) {
        const std::string prefix = "$" + var.name + " ";
        std::string line = prefix + "= " + var.sourceText + ";";
        size_t i = 0;
        while (i < readCount && lines[i].compare(0, prefix.size(), prefix) != 0) {
            ++i;
        }
        if (i < readCount) {
            lines[i] = std::move(line);
        } else {
            lines.push_back(std::move(line));
        }
    }
}

bool writeFileVars(const std::string& fileName, const std::vector<mvFileVar>& vars) {
    if (fileName.empty() || fileName.find('\0') != std::string::npos) {
        return false;
    }
    const std::optional<std::string> target = resolveTarget(fileName);
    if (!target) {
        return false;
    }
    std::optional<std::vector<std::string>> lines = readExistingLines(*target);
    if (!lines) {
        return false;
    }
    applyFileVars(*lines, vars);
    std::string text;
    for (const std::string& line : *lines) {
        text += line;
        text += '\n';
    }
    return replaceFile(*target, text);
}

std::optional<std::string> quoteScriptText(std::string_view text) {
    if (text.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos) {
        return std::nullopt;
    }
    const bool hasDouble = text.find('"') != std::string_view::npos;
    if (!hasDouble) {
        // Appended: GCC 12 warns falsely (-Wrestrict) on "x" + std::string(...).
        return std::string(1, '"').append(text).append(1, '"');
    }
    if (text.find('\'') == std::string_view::npos) {
        return std::string(1, '\'').append(text).append(1, '\'');
    }
    return std::nullopt;
}

std::optional<std::string> fileSourceText(const mvVariant& value) {
    switch (value.typeId()) {
    case VT_STRING:
        return quoteScriptText(value.toText());
    case VT_ARRAY: {
        std::string text = "[";
        iterCursor* cursor = value.iterBegin();
        while (mvVariant* element = value.iterNext(cursor)) {
            const std::optional<std::string> elementText = fileSourceText(*element);
            element->release();
            if (!elementText) {
                delete cursor;
                return std::nullopt;
            }
            text += (text.size() > 1 ? ", " : "") + *elementText;
        }
        return text + "]";
    }
    default:
        return value.toSourceText();
    }
}

bool updateScriptFileVars(mvScript& script, const mvArgList& names) {
    if (names.empty()) {
        return false;
    }
    std::vector<mvFileVar> vars;
    for (const mvVariant* nameValue : names) {
        const std::string name = nameValue->toText();
        mvVariant* value = script.getGlobal(name);
        if (!value) {
            continue;
        }
        std::optional<std::string> sourceText = fileSourceText(*value);
        value->release();
        if (!sourceText) {
            return false;
        }
        vars.push_back({name, std::move(*sourceText)});
    }
    return writeFileVars(script.getFileName(), vars);
}
