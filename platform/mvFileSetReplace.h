// Whole-file writes of files that belong together (a font's image and its glyph table): all of
// them are replaced, or none. Every new file is written and synced beside its target first;
// only when all are there are they renamed over their targets, so a full disk or a refused file
// leaves every old file in place. No temporary file outlives the process, also when a signal
// ends it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct mvFileContent {
    std::string path;
    std::string_view bytes;
};

// Replaces the content of every file of the set, each as replaceFileContent replaces one (mode,
// owner, group and links kept; a file a rename would change is written into itself). Each path
// is checked first (isReplaceableFile): nothing is written when one is refused. False with the
// path that failed and the reason; every path then holds what it held before. A file written
// into itself gets its earlier bytes written back when a later file of the set fails, where it
// could be read and the write back does not fail in turn. Signals that would end the process,
// in whichever thread they are taken, wait while the files are put in place, so a set is never
// left half new.
bool replaceFileSet(const std::vector<mvFileContent>& files, std::string& failedPath, std::string& reason);
