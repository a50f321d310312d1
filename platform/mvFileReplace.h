// Whole-file writes as a careful editor saves: the bytes go to a new file beside the target,
// renamed over it once every byte is written and synced, so a failure leaves what was at the
// path. Where a rename would change what the file is (another hard link, an owner the writer
// cannot give back, extended attributes, a folder the writer may not change) the bytes are
// written into the file itself. What the writer may not write is refused, as is a path that
// names something other than a regular file (a directory, a device, a FIFO), before anything
// is written. No temporary file outlives the process, also when a signal ends it, and a write
// into the file itself is finished before a signal acts, whichever thread takes the signal.
#pragma once

#include <string>
#include <string_view>

// Whether path may be written whole: nothing is there, or a regular file the writer may open
// for writing (a symbolic link is followed as the system follows it). False with the reason
// otherwise: "Is a directory", "not a regular file" (a device, a FIFO, a pipe reached through
// /dev/stdout) or the system's ("Permission denied").
bool isReplaceableFile(const std::string& path, std::string& reason);

// Replaces the content of path with bytes. Symbolic links are followed by the system, with its
// rules for links in shared folders, so a link stays a link (a dangling one gets its target
// made, and removed again when the write fails); the file keeps its mode, owner, group and links (a
// new file gets the default mode under the umask). False with the reason when path is not
// replaceable or any step fails: the temporary file is gone then and path is untouched, but
// for a write into the file itself that fails after the room for the bytes was taken.
bool replaceFileContent(const std::string& path, std::string_view bytes, std::string& reason);

// Appends bytes to the regular file at path, made when missing. A failed write cuts the file
// back to its length before, so the path holds what it held. False with the reason otherwise.
bool appendFileContent(const std::string& path, std::string_view bytes, std::string& reason);

// Ends the process by signal (its default action) as the handler returns, without what a write
// in progress left: its temporary files and the targets it made for dangling links are removed,
// a set's (replaceFileSet) too. A write into a file itself or a set being put in place, in
// another thread, is finished first, and no write begins after it. Safe in a signal handler:
// for handlers that end the process. While a write is under way, every signal it finds at its
// default action when that ends the process (all but the ignored and the stopping ones;
// SIGKILL cannot be caught) comes here, in whichever thread the system gives it to, so a thread
// the write does not know of (a library's) cannot cut it.
void endProcessBySignal(int signal);
