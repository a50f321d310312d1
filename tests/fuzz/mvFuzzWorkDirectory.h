// A private working directory for fuzz targets that load files: an empty temporary directory,
// entered once and removed at exit, so the data index sees only the files a target writes there
// from its input (never other targets' corpora, companion scripts or data next to the run).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/mvFileIndex.h"

namespace mvFuzzWorkDirectory {

inline std::filesystem::path& path() {
    static std::filesystem::path directory;
    return directory;
}

inline void remove() {
    std::error_code ignored;
    std::filesystem::remove_all(path(), ignored);
}

// Makes and enters the directory; the data index is built afresh from it.
inline void enter() {
    char pattern[] = "/tmp/mvfuzz.XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
    path() = pattern;
    std::atexit(remove);
    resetFileIndex();
}

} // namespace mvFuzzWorkDirectory
