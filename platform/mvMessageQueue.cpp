// The message queue over SDL's event queue.
#include "platform/mvMessageQueue.h"

#include <SDL.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <deque>
#include <vector>

#include "platform/mvFileReplace.h"
#include "platform/mvSdlTranslate.h"
#include "platform/mvSystem.h"

namespace {

volatile std::sig_atomic_t quitFlag = 0;
volatile std::sig_atomic_t interruptFlag = 0;
// When the first SIGINT or SIGTERM came, in milliseconds of the monotonic clock (0: none yet);
// clearInterrupt leaves it, so a signal during the shutdown that the first one began is a later
// one. Any thread may take the signal: an atomic that needs no lock is safe in a handler.
std::atomic<int64_t> firstQuitSignalMs{0};
static_assert(std::atomic<int64_t>::is_always_lock_free);
// Signals within this time of the first are the same request: `timeout -s INT` and a terminal's
// Ctrl+C signal the engine and its process group, so it gets two at once.
constexpr int64_t SIGNALS_TOGETHER_MS = 1000;

// clock_gettime is safe in a signal handler.
int64_t monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::max<int64_t>(1, int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

struct mvQueues {
    std::deque<mvWindowMessage> posted;
    std::deque<mvWindowMessage> translated;  // the rest of an SDL event that made several
};

mvQueues& queues() {
    static mvQueues instance;
    return instance;
}

// The first signal asks the run to end, and those that come with it add nothing; one more than
// a second later ends the process at once, by that signal, without the temporary file of a
// write in progress.
void onQuitSignal(int signal) {
    const int64_t now = monotonicMs();
    int64_t first = 0;
    if (firstQuitSignalMs.compare_exchange_strong(first, now)) {
        requestInterrupt();
        return;
    }
    if (now - first > SIGNALS_TOGETHER_MS) endProcessBySignal(signal);
}

void enqueueTranslated(const SDL_Event& event) {
    std::vector<mvWindowMessage> messages;
    translateSdlEvent(event, messages);
    queues().translated.insert(queues().translated.end(), messages.begin(), messages.end());
}

bool takeFront(std::deque<mvWindowMessage>& queue, mvWindowMessage& message) {
    if (queue.empty()) {
        return false;
    }
    message = queue.front();
    queue.pop_front();
    return true;
}

}  // namespace

void postMessage(const mvWindowMessage& message) {
    queues().posted.push_back(message);
}

void postQuitMessage(int32_t exitCode) {
    postMessage({0, WM_QUIT, static_cast<uint64_t>(static_cast<uint32_t>(exitCode)), 0});
}

void requestQuit() {
    quitFlag = 1;
}

bool quitRequested() {
    return quitFlag != 0;
}

void requestInterrupt() {
    requestQuit();
    interruptFlag = 1;
}

bool interruptRequested() {
    return interruptFlag != 0;
}

void clearInterrupt() {
    interruptFlag = 0;
}

void installQuitSignalHandlers() {
    struct sigaction action{};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool peekMessage(mvWindowMessage& message) {
    if (quitRequested()) {
        message = {0, WM_QUIT, 0, 0};
        return true;
    }
    mvQueues& q = queues();
    if (takeFront(q.posted, message) || takeFront(q.translated, message)) {
        return true;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return false;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        enqueueTranslated(event);
        if (takeFront(q.translated, message)) {
            return true;
        }
    }
    return false;
}

bool waitMessage(mvWindowMessage& message) {
    // Short waits, so that a quit request from a signal handler is seen soon.
    constexpr int WAIT_SLICE_MS = 50;
    while (!peekMessage(message)) {
        if (isHeadless()) {
            return false;
        }
        SDL_Event event;
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
            sleepMs(WAIT_SLICE_MS);
        } else if (SDL_WaitEventTimeout(&event, WAIT_SLICE_MS) != 0) {
            enqueueTranslated(event);
        }
    }
    return true;
}

void clearMessages() {
    queues().posted.clear();
    queues().translated.clear();
    quitFlag = 0;
    interruptFlag = 0;
    firstQuitSignalMs = 0;
}
