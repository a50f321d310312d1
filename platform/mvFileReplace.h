// Whole-file writes that never leave a half-written file: the bytes go to a new file beside the
// target, which is renamed over it only once every byte is written and synced. A failure leaves
// what was at the path as it was, and a path that names something other than a regular file (a
// directory, a device, a FIFO) is refused before anything is written.
#pragma once

#include <string>
#include <string_view>

// Whether path may be written whole: nothing is there, or a regular file (a symbolic link is
// followed). False with the reason otherwise: "Is a directory", "not a regular file" (a device,
// a FIFO) or the system's.
bool isReplaceableFile(const std::string& path, std::string& reason);

// Replaces the content of path with bytes. A symbolic link is followed, so the link stays a link;
// the new file keeps the mode of the one it replaces (a new file gets the default mode under the
// umask). False with the reason when path is not replaceable or any step fails; the temporary
// file is gone then and path is untouched.
bool replaceFileContent(const std::string& path, std::string_view bytes, std::string& reason);

// Appends bytes to the regular file at path, made when missing. A failed write cuts the file
// back to its length before, so the path holds what it held. False with the reason otherwise.
bool appendFileContent(const std::string& path, std::string_view bytes, std::string& reason);
