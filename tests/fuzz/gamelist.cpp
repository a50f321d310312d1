// Fuzzes a listing client's datagram handling: each input is one datagram from the master's
// address and port (adverts and anything else), then the same bytes from a stranger, then as an
// info reply from a stranger and from the server an advert named. Adverts are pointed at the
// capture on 127.0.0.1 so that the queries they cause stay on loopback; every datagram the
// client sends must be a list request or a 5-byte info query (the capture checks only what comes
// from the client's own port).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/mvMain.h"
#include "mvFuzzCapture.h"
#include "mvFuzzNameServices.h"
#include "net/mvClient.h"
#include "net/mvProtocol.h"
#include "platform/mvSystem.h"

namespace {

constexpr uint32_t LOOPBACK = 0x0100007F;  // 127.0.0.1 in network order

void check(const uint8_t* data, int32_t length) {
    const bool request = length == 1 && data[0] == MASTER_LIST_REQUEST;
    const bool query = length == 5 && data[0] == PACKET_INFO_QUERY;
    if (!request && !query) __builtin_trap();
}

mvFuzzNameServices names;
mvMain* root = nullptr;
mvFuzzCapture* capture = nullptr;
uint16_t capturePort = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setHeadless(true);
    setNameServices(&names);
    root = new mvMain(0, nullptr);
    capture = new mvFuzzCapture(*new SocketHandler(nullptr), 47900, check);
    capturePort = capture->port;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 7) {
        std::memcpy(&bytes[3], &LOOPBACK, 4);
        // Aim the query at the capture, which checks it.
        bytes[1] = uint8_t(capturePort & 0xFF);
        bytes[2] = uint8_t(capturePort >> 8);
    }
    auto* client = new mvClient(root);
    client->attachToOwner();
    client->masterHost = "127.0.0.1";
    client->masterPort = capturePort;
    mvArgList none;
    if (mvVariant* result = client->callMethod("listGames", nullptr, none)) result->release();
    // Its list request made the client's socket: only what comes from that socket is checked.
    mvSockAddr bound;
    capture->sourcePort = netGetSockName(client->socket().GetSocket(), bound) == SOCKET_ERROR ? 0 : netNtohs(bound.port);
    if (capture->sourcePort == 0) std::abort();
    feedDatagram(*client, bytes, {LOOPBACK, capturePort});
    feedDatagram(*client, bytes, {LOOPBACK, uint16_t(capturePort + 1)});
    if (!bytes.empty()) bytes[0] = PACKET_INFO_REPLY;
    feedDatagram(*client, bytes, {LOOPBACK, uint16_t(capturePort + 1)});
    // As the answer of the server an advert named (the capture's own address and port).
    feedDatagram(*client, bytes, {LOOPBACK, capturePort});
    client->update(11.0f);
    capture->drain();
    client->destroyAndRelease();
    capture->drain();
    capture->sourcePort = 0;
    return 0;
}
