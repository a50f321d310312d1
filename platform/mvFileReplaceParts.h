// The machinery of whole-file writes that a set of files shares with a single write: the
// writers' turn, the signals taken while a write is under way, the steps no signal cuts, the
// names a signal removes, and a write split into its preparation and its placing. Private to
// platform/; defined in mvFileReplace.cpp.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

std::string systemReason(int error);

// A file descriptor closed with its owner.
class mvDescriptor {
public:
    explicit mvDescriptor(int fd = -1) : m_fd(fd) {}
    ~mvDescriptor() { reset(-1); }
    mvDescriptor(const mvDescriptor&) = delete;
    mvDescriptor& operator=(const mvDescriptor&) = delete;
    int get() const { return m_fd; }
    void reset(int fd) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    // Closes now; false with errno set when the close reports a late write error.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Writes take turns, single ones and sets alike: one lock for the whole write.
std::mutex& writersTurn();

// While a write is under way, signals that would end the process at once go through
// endProcessBySignal, in whichever thread takes them: every signal the system has that is at
// its default action and whose default ends the process. Handlers others installed (the
// engine's quit handlers call endProcessBySignal themselves) and ignored signals are left
// alone; the system refuses a handler for what cannot be caught (SIGKILL) and for the C
// library's own signals. The signals taken are given back to their default when the write
// ends, so a handler the program installs later (as a fuzzer's timer does) is not mistaken for
// one of its own.
class mvEndingSignals {
public:
    mvEndingSignals();
    ~mvEndingSignals();
    mvEndingSignals(const mvEndingSignals&) = delete;
    mvEndingSignals& operator=(const mvEndingSignals&) = delete;

private:
    std::vector<int> m_taken;
};

// A step that no signal may cut: the writing thread blocks every signal for it, and
// endProcessBySignal, run by any other thread (the process's signals go to whichever thread
// does not block them: the audio mixer's, the GL driver's), waits until it is done. Once a
// signal has begun to end the process no step begins, so nothing is left half done. A step
// taken inside another is part of it and begins when that one did. Steps make system calls
// only (no allocation, no lock): a handler waiting in another thread may hold the heap's lock.
class mvUncutStep {
public:
    mvUncutStep();
    ~mvUncutStep();
    mvUncutStep(const mvUncutStep&) = delete;
    mvUncutStep& operator=(const mvUncutStep&) = delete;
    // False when the process is ending by a signal: the step does nothing then (errno EINTR),
    // and the thread waits for the end as the step closes.
    bool begun() const;

private:
    sigset_t m_previous{};
    bool m_begun = false;
    bool m_outer = false;
};

// A name a write made and removes when it fails: folder is the folder it is in (AT_FDCWD for
// an absolute name), NO_FOLDER while the name holds nothing of the write's.
struct mvLiveName {
    static constexpr int NO_FOLDER = -1;
    std::atomic<int> folder{NO_FOLDER};
    char name[PATH_MAX] = {};
};

// Removes the file a live name holds, once.
void removeLiveName(mvLiveName& live);

// A fresh temporary name, ".mv-<pid>-<n>.tmp": short and of fixed length, so that it fits
// wherever the target's name does.
void nameTemporary(char (&name)[32]);

// One whole-file write, prepared (prepareWrite) and then put in place (placeWrite).
struct mvFileWrite {
    mvLiveName temporary;      // the new file beside the target
    mvLiveName made;           // the target made for a dangling link
    bool madeTarget = false;   // such a target was made (made keeps its name)
    mvDescriptor existing;     // the file at the path, open for writing; none when nothing is there
    struct stat info{};        // its status
    mvDescriptor folder;       // the target's folder, when the new file is renamed over it
    std::string name;          // the target's name in folder
    bool inPlace = false;      // the bytes go into the file itself
};

// Writes whose names endProcessBySignal removes for as long as the object lives, published in
// the writer's turn. Publishing is an uncut step, and so is taking the writes back, so a
// handler never walks writes that are gone.
class mvPublishedWrites {
public:
    mvPublishedWrites(mvFileWrite* writes, size_t count);
    ~mvPublishedWrites();
    mvPublishedWrites(const mvPublishedWrites&) = delete;
    mvPublishedWrites& operator=(const mvPublishedWrites&) = delete;
    // Removes the temporary files and made targets of every published write.
    static void removeAll();

private:
    mvFileWrite* m_writes;
    size_t m_count;
    bool m_published = false;
};

// Readies write (published) for the bytes at path, in the writer's turn with the ending signals
// taken: the file there opened (a dangling link's target made), and, where a rename keeps the
// file what it is, the bytes written and synced to a new file beside the target. False with the
// reason when path is refused or a step fails; the temporary file is gone then, while a made
// target stays for the caller to remove.
bool prepareWrite(const std::string& path, std::string_view bytes, mvFileWrite& write, std::string& reason);

// Puts a prepared write in place: renames the new file over the target or writes the bytes into
// the file itself, the latter also where the name takes no rename (a file mounted over it).
// System calls only, so that it may run in an uncut step; false with errno set.
bool placeWrite(mvFileWrite& write, std::string_view bytes);

// Writes bytes into the file of write, cut to their length, in an uncut step: the file has no
// earlier copy to fall back to, and a signal that ended the write would leave it part old, part
// new. The room is taken first, so a full disk or a size limit refuses before a byte changes
// where the file system can tell. False with errno set.
bool writeIntoFile(mvFileWrite& write, std::string_view bytes);
