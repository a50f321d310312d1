// What a game can make the player's engine send, counted at loopback sockets of the test's own:
// a game's world-init (live, and again from the client's recording) that chats thousands of
// times through a client it made and joins and lists games from a timer of its own, all aimed
// at one of them, gets no more through than the game budget allows in the run's whole time;
// the player's own client, chatting to the other in the same run, gets every datagram through.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <mutex>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "net/mvNetworkModule.h"
#include "support/mvDataFiles.h"
#include "support/mvEngineProcess.h"
#include "support/mvTempDirectory.h"

namespace {

// A socket on 127.0.0.1 at a port the system picks, counting what arrives while a thread of its
// own reads it, so that no burst overflows its queue.
class CountingSocket {
public:
    CountingSocket() : m_handle(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int queue = 4 << 20;
        setsockopt(m_handle, SOL_SOCKET, SO_RCVBUF, &queue, sizeof queue);
        bind(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_handle, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_reader = std::thread([this] { read(); });
    }
    ~CountingSocket() {
        stop();
        close(m_handle);
    }
    CountingSocket(const CountingSocket&) = delete;
    CountingSocket& operator=(const CountingSocket&) = delete;

    int port() const { return m_port; }
    // What arrived since the last take: what the reader counted and what is still queued.
    int take() {
        const std::lock_guard<std::mutex> reading(m_reading);
        char buffer[2048];
        while (recv(m_handle, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) ++m_count;
        return std::exchange(m_count, 0);
    }

private:
    void stop() {
        m_stopping = true;
        if (m_reader.joinable()) m_reader.join();
    }
    void read() {
        char buffer[2048];
        while (!m_stopping) {
            pollfd ready{m_handle, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0) continue;
            const std::lock_guard<std::mutex> reading(m_reading);
            if (recv(m_handle, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) ++m_count;
        }
    }

    int m_handle;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_reading;
    int m_count = 0;
    std::thread m_reader;
};

// The game: a client of its own aimed at the target chats 3,000 times at once, and a timer of
// its own joins and lists games at the target in every frame.
std::string gameText(int target) {
    const std::string at = "'127.0.0.1:" + std::to_string(target) + "'";
    return "$c = new_client(); $c.address = " + at + "; $c.masterAddress = " + at +
           "; $c.join(); for ($i = 0; $i < 3000; $i++) { $c.say('x'); } "
           "$t = timer(0); event $t : timeout { $c.join(); $c.listGames(); return true; }";
}

// The player: its own client chats twice a frame for 50 frames at the target and leaves at the
// 60th; the run quits after 100 frames.
std::string playerText(const std::string& serverScript, const std::string& variable, int target) {
    return "$client = new_client();\n$client.address = '127.0.0.1:' + script('" + serverScript + "')." +
           variable + ".port;\n$client.name = 'Ann';\n$client.join();\n"
           "$mine = new_client();\n$mine.address = '127.0.0.1:" + std::to_string(target) + "';\n"
           "$mine.join();\n$frames = 0;\n$tick = timer(0);\n"
           "event $tick : timeout {\n"
           "    $frames++;\n"
           "    if ($frames <= 50) { $mine.say('p'); $mine.say('p'); }\n"
           "    if ($frames == 60) { $mine.leave(); }\n"
           "    if ($frames == 100) { quit(); }\n"
           "    return true;\n"
           "}\n";
}

struct Counts {
    int game = 0;
    int player = 0;
    double seconds = 0;  // the engine's whole run
};

class GameDatagrams : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MV_ENGINE")) GTEST_SKIP() << "MV_ENGINE is not set";
    }

    Counts run(const std::string& start, CountingSocket& game, CountingSocket& player) {
        const auto began = std::chrono::steady_clock::now();
        const std::string output = runEngineHeadless(start);
        Counts counts;
        counts.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        EXPECT_EQ(output.find("exit status"), std::string::npos) << output;
        counts.game = game.take();
        counts.player = player.take();
        return counts;
    }

    mvTempDirectory directory;
    const int port = 20000 + getpid() % 40000;
};

TEST_F(GameDatagrams, AGameSendsWithinItsBudgetAndThePlayerAsItSends) {
    // The recorded world-init names the game's target: both runs aim at the same sockets.
    CountingSocket gameTarget;
    CountingSocket playerTarget;
    for (const bool replayed : {false, true}) {
        SCOPED_TRACE(replayed ? "replayed" : "live");
        writeData("server.script", "$server = new_server();\n$server.port = " + std::to_string(port) +
                                       ";\n$server.worldInit = \"" + gameText(gameTarget.port()) +
                                       "\";\n$server.start();\n");
        writeData("replayer.script", "$replay = new_replayServer();\n$replay.port = " +
                                         std::to_string(port + 20) + ";\n$replay.start('game.replay');\n");
        const std::string player = playerText(replayed ? "replayer.script" : "server.script",
                                              replayed ? "replay" : "server", playerTarget.port());
        writeData("player.script", player + (replayed ? "" : "$client.enableReplay('game.replay', false);\n"));
        writeData("start.script", std::string(replayed ? "load('replayer.script');\n" : "load('server.script');\n") +
                                      "load('player.script');\n");
        const Counts counts = run("start.script", gameTarget, playerTarget);
        // The player's probe, its 100 chat lines and its LEAVE.
        EXPECT_EQ(counts.player, 102);
        EXPECT_GT(counts.game, 0) << "the game ran";
        EXPECT_LE(counts.game, mvGameDatagramBudget::BURST + mvGameDatagramBudget::RATE * counts.seconds)
            << "in " << counts.seconds << " s";
    }
}

}  // namespace
