// Fuzzes the network game's datagram readers on raw bytes: every reader (both sides' forms), the
// state and controls entries, the reliable receiver with its inner datagram read again, and the
// body's readState on each state entry and on the whole input with lengths from -1 upward.
// The input is copied to a buffer of exactly its size, so ASan catches any read past the end.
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
    for (int32_t length = -1; length <= int32_t(size); ++length)
        body->readState(length > 0 ? bytes.data() : nullptr, length, 0.05f);
    world->destroyAndRelease();
    return 0;
}
