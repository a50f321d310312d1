// The clipboard under X11 (SDL's x11 driver, as under Xvfb): another program, xclip, reads what
// the engine copied while the engine runs and answers the selection requests, and the engine
// pastes what xclip copied. Skipped without a display, without xclip, or offscreen.
#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/mvSystem.h"
#include "support/mvGLTestContext.h"

extern char** environ;

namespace {

// xclip with the given arguments: its standard input gets input (then closes), and its output,
// when collected, is read while the engine's events are pumped, so the engine answers xclip's
// requests. (xclip -i leaves a server behind that keeps the selection and its output open, so
// its output is not collected.) Gives up after 10 seconds.
bool runXclip(const char* const* args, const std::string& input, std::string* output) {
    int in[2], out[2];
    if (pipe(in) != 0) return false;
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "xclip", &actions, nullptr, const_cast<char* const*>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    if (!input.empty() && write(in[1], input.data(), input.size()) != ssize_t(input.size())) return false;
    close(in[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool open = output != nullptr;
    while (open && std::chrono::steady_clock::now() < deadline) {
        SDL_PumpEvents();
        pollfd ready{out[0], POLLIN, 0};
        if (poll(&ready, 1, 10) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            output->append(buffer, size_t(n));
        } else if (n == 0 || errno != EAGAIN) {
            open = false;
        }
    }
    close(out[0]);
    int status = 0;
    // Only xclip itself is waited for, not a server it left behind.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        SDL_PumpEvents();
        usleep(10000);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class X11Clipboard : public mvGLTestContext {
protected:
    void SetUp() override {
        if (isHeadless()) GTEST_SKIP() << "no display";
        if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xclip";
        mvGLTestContext::SetUp();
        if (IsSkipped()) return;
        if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) GTEST_SKIP() << "not under X11";
    }
};

TEST_F(X11Clipboard, XclipReadsTheEnginesCopyAndTheEnginePastesXclips) {
    ASSERT_TRUE(setClipboardText("copied by the engine, na\xEFve"));
    // The engine's own copy reads back at once, without asking the X server.
    EXPECT_EQ(getClipboardText(), "copied by the engine, na\xEFve");
    const char* const read[] = {"xclip", "-selection", "clipboard", "-o", nullptr};
    std::string output;
    ASSERT_TRUE(runXclip(read, "", &output));
    EXPECT_EQ(output, "copied by the engine, na\xC3\xAFve");

    const char* const write[] = {"xclip", "-selection", "clipboard", "-i", nullptr};
    ASSERT_TRUE(runXclip(write, "from xclip\nline two", nullptr));
    std::string pasted;
    // Until the engine has seen that xclip took the selection it still reads its own copy.
    const std::string expected = "from xclip\nline two";
    for (int attempt = 0; attempt < 250 && pasted != expected; ++attempt) {
        SDL_PumpEvents();
        pasted = getClipboardText();
        if (pasted != expected) usleep(20000);
    }
    EXPECT_EQ(pasted, expected);
    // Taking the selection back ends xclip's server.
    ASSERT_TRUE(setClipboardText("mine"));
    EXPECT_EQ(getClipboardText(), "mine");
}

} // namespace
