// Fuzzes the replay server's datagram handling: the input is a run of steps (datagrams from
// loopback senders, connect probes, frames, restarts) against a replay server playing a small
// fixed recording, which lies in a private directory that is the working directory only while
// the server loads it (libFuzzer's own paths stay relative to the run's directory). Senders are 127.0.0.1 to 127.0.0.4 on the capture socket's port, so whatever
// the server sends can only go there: after every step each datagram it counted as sent must
// have reached the capture, and each must be a 6-byte pong or one of the recorded datagrams.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <vector>

#include "core/mvFileIndex.h"
#include "engine/mvMain.h"
#include "mvFuzzCapture.h"
#include "mvFuzzNameServices.h"
#include "net/mvProtocol.h"
#include "net/mvReplayServer.h"
#include "net/mvReplayStore.h"
#include "platform/mvSystem.h"

namespace {

constexpr const char* REPLAY_FILE = "fuzz.replay";

std::filesystem::path runDirectory;
std::filesystem::path replayDirectory;

mvFuzzNameServices names;
mvMain* root = nullptr;
mvFuzzCapture* capture = nullptr;
uint16_t capturePort = 0;
std::vector<std::vector<uint8_t>> recorded;
size_t captured = 0;

void check(const uint8_t* data, int32_t length) {
    ++captured;
    const std::vector<uint8_t> bytes(data, data + length);
    const bool pong = length == 6 && data[0] == PACKET_PONG;
    // A JOIN of another name than the recording's is refused with the name it was recorded for.
    static const std::vector<uint8_t> refusal = [] {
        std::vector<uint8_t> packet(mvNetLimits::REASON_SIZE + 1);
        packet.resize(buildReject(packet, "Replay recorded for \"fuzz\""));
        return packet;
    }();
    bool replayed = bytes == refusal;
    for (const auto& record : recorded) replayed = replayed || record == bytes;
    if (!pong && !replayed) __builtin_trap();
}

// A short game: welcome, a player, state packets, a quiet stretch of three seconds, chat, leave.
void writeReplay() {
    std::vector<uint8_t> buffer(256);
    const mvPlayerImage self{0, 7, "fuzz"};
    auto take = [&](size_t length) { recorded.emplace_back(buffer.begin(), buffer.begin() + ptrdiff_t(length)); };
    take(buildWelcome(buffer, "fuzz", 7, std::span<const mvPlayerImage>(&self, 1), "$a = 1;"));
    take(buildPlayerJoined(buffer, {1, 8, "other"}));
    const std::vector<uint8_t> body{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F};
    const std::vector<mvStateEntry> entries{{0, body}};
    take(buildStateUpdate(buffer, 1, 0.05f, entries));
    take(buildStateUpdate(buffer, 2, 0.1f, entries));
    take(buildChat(buffer, CHAT_ALL, 8, 0, "hello"));
    take(buildPlayerLeft(buffer, 8));
    const float times[] = {0, 0, 0.05f, 0.1f, 3.1f, 3.15f};
    mvReplayStore store;
    store.startRecording(REPLAY_FILE);
    for (size_t i = 0; i < recorded.size(); ++i)
        store.add(recorded[i].data(), uint32_t(recorded[i].size()), 0, times[i]);
    store.stop();
}

void removeReplayDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(replayDirectory, ignored);
}

// Loads (again) the recording into the server.
void startPlayback(mvReplayServer& server) {
    std::filesystem::current_path(replayDirectory);
    server.start(REPLAY_FILE);
    std::filesystem::current_path(runDirectory);
}

// Hands every datagram the server sent to the check; all of them must have arrived.
void settle(mvReplayServer& server, size_t sentBefore) {
    capture->drain();
    const size_t sent = size_t(server.up().packetCount) - sentBefore;
    if (captured != sent) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setHeadless(true);
    setNameServices(&names);
    runDirectory = std::filesystem::current_path();
    char pattern[] = "/tmp/mvfuzzreplay.XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    replayDirectory = pattern;
    std::atexit(removeReplayDirectory);
    std::filesystem::current_path(replayDirectory);
    writeReplay();
    resetFileIndex();
    std::filesystem::current_path(runDirectory);
    root = new mvMain(0, nullptr);
    capture = new mvFuzzCapture(*new SocketHandler(nullptr), 48300, check);
    capturePort = capture->port;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* server = new mvReplayServer(root);
    server->attachToOwner();
    // Active without a bound socket: nothing from outside reaches it, and its sends still leave.
    server->setActive(true);
    startPlayback(*server);
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        const uint8_t op = next();
        const mvNetAddress from{uint32_t(0x7F) | uint32_t(1 + (op >> 2) % 4) << 24, capturePort};
        // The traffic window stays open (frames below a second), so its count is every send.
        server->up().timer = 0;
        const size_t sentBefore = size_t(server->up().packetCount);
        captured = 0;
        switch (op % 4) {
        case 0:
        case 1: {
            const size_t length = std::min<size_t>(next(), size - at);
            const std::vector<uint8_t> bytes(data + at, data + at + length);
            at += length;
            feedDatagram(*server, bytes, from);
            break;
        }
        case 2: server->update(float(next()) / 256.0f); break;
        default:
            if ((op >> 2) % 8 == 0) {
                startPlayback(*server);
            } else {
                std::vector<uint8_t> probe(8);
                buildPing(probe, (op >> 5) % 2 ? PING_CLIENT : PING_CONNECT, 0);
                feedDatagram(*server, probe, from);
            }
            break;
        }
        settle(*server, sentBefore);
    }
    server->destroyAndRelease();
    return 0;
}
