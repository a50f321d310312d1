// Paths that writers must not harm, made in a test's own folder: a full disk, a device node and
// a FIFO.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <csignal>
#include <string>

// Memory devices a stand-in may be: one that is always full, one that never ends.
enum class mvMemoryDevice { Full = 7, Zero = 5 };

// A stand-in for /dev/full or /dev/zero at path (the same character device, made where the test
// works); false when the process may not make device nodes.
inline bool makeStandInDevice(const std::string& path, mvMemoryDevice device = mvMemoryDevice::Full) {
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, unsigned(device))) == 0;
}

inline bool makeFifo(const std::string& path) { return mkfifo(path.c_str(), 0666) == 0; }

// A full disk for one test: while held, no file of the process may grow past the given size
// (a write that would fails with EFBIG, SIGXFSZ ignored). The limit and the signal's handling
// come back afterwards.
class mvFileSizeLimit {
public:
    explicit mvFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~mvFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    mvFileSizeLimit(const mvFileSizeLimit&) = delete;
    mvFileSizeLimit& operator=(const mvFileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_handler)(int) = nullptr;
};
