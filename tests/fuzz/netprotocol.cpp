// Fuzzes the network game's datagram readers on raw bytes: every reader (both sides' forms), the
// state and controls entries, the reliable receiver with its inner datagram read again, and the
// body's readState on each state entry and on the whole input with lengths from -1 upward.
// The input is copied to a buffer of exactly its size, so ASan catches any read past the end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/mvProtocol.h"
#include "physics/mvPhysObj.h"
#include "physics/mvPhysics.h"
#include "platform/mvSystem.h"

namespace {

void readAll(std::span<const uint8_t> d, mvPhysObj& body) {
    mvPing ping;
    mvPong pong;
    std::string_view text;
    mvWelcome welcome;
    mvChat chat;
    mvPlayerImage player;
    uint32_t id;
    size_t count;
    mvChannel channel;
    mvCommand command;
    mvReliable reliable;
    uint8_t sequence;
    std::array<uint8_t, 4> stamp;
    mvInfoReply reply;
    mvMasterAdvert advert;
    readPing(d, ping);
    readPong(d, pong);
    readJoin(d, text);
    if (readWelcome(d, welcome))
        for (size_t i = 0; i < welcome.count; ++i) readPlayerImage(welcome.images, i);
    readReject(d, text);
    readChat(d, mvPeerSide::server, chat);
    readChat(d, mvPeerSide::client, chat);
    readPlayerJoined(d, player);
    readPlayerLeft(d, id);
    if (readPlayerInfo(d, count))
        for (size_t i = 0; i < count; ++i) playerInfoAt(d, i);
    readChannel(d, channel);
    readPerform(d, text);
    readCommand(d, command);
    readReliable(d, reliable);
    readAck(d, sequence);
    readInfoQuery(d, stamp);
    readInfoReply(d, reply);
    readMasterAdvert(d, advert);

    mvStateReader states;
    mvStateHeader header;
    mvStateEntry entry;
    if (states.open(d, header))
        while (states.next(entry)) body.readState(entry.bytes.data(), int32_t(entry.bytes.size()), 0.05f);
    mvControlsReader controls;
    mvControlsEntry control;
    if (controls.open(d, count))
        while (controls.next(control)) {}
}

// The sender: the input cut into messages (each first byte a length), every third one taken
// back again; what goes out is the rest, in order, numbered on without a gap.
void sendAll(std::span<const uint8_t> d) {
    mvReliableSender sender(d.empty() ? 1 : d[0]);
    std::vector<std::span<const uint8_t>> kept;
    for (size_t at = 0, index = 0; at < d.size(); ++index) {
        const size_t length = std::min<size_t>(d[at], d.size() - at - 1);
        const std::span<const uint8_t> message = d.subspan(at + 1, length);
        at += 1 + length;
        if (sender.queue(message) != mvReliableSender::Queued::ok) break;
        kept.push_back(message);
        // The oldest message of the same bytes goes.
        if (index % 3 == 2 && sender.withdraw(message))
            kept.erase(std::find_if(kept.begin(), kept.end(), [&](std::span<const uint8_t> k) {
                return std::ranges::equal(k, message);
            }));
    }
    const uint8_t first = d.empty() ? 1 : d[0];
    for (size_t i = 0; i < kept.size(); ++i) {
        const std::span<const uint8_t> carrier = sender.due(0);
        if (carrier.size() != kept[i].size() + 2 || carrier[1] != uint8_t(first + i)) __builtin_trap();
        if (!sender.acknowledge(carrier[1])) __builtin_trap();
    }
    if (sender.queued() != 0) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setHeadless(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    auto* world = new mvPhysics(nullptr);
    auto* body = new mvPhysObj(world);
    body->attachToOwner();
    const std::span<const uint8_t> d(bytes);
    readAll(d, *body);
    mvReliableReceiver receiver;
    auto result = receiver.receive(d);
    if (!result.inner.empty()) readAll(result.inner, *body);
    sendAll(d);
    for (int32_t length = -1; length <= int32_t(size); ++length)
        body->readState(length > 0 ? bytes.data() : nullptr, length, 0.05f);
    world->destroyAndRelease();
    return 0;
}
