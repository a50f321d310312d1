// The network module: object ids and their script members, weak bindings, traffic windows over
// real loopback datagrams, the drain cap, the error sink and the master address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/moduleTesting.h"
#include "net/mvNetworkModule.h"
#include "script/mvVObject.h"
#include "net/mvProtocol.h"
#include "support/mvSocketTesting.h"

namespace {

// A networked test object standing in for bodies: writes its id byte, records what it reads.
class TestNetObject : public mvModule, public mvNetObject {
public:
    explicit TestNetObject(mvModule* owner) : mvModule(owner) {}
    const char* className() const override { return "TestNetObject"; }
    void writeState(uint8_t* out, int32_t* length, int32_t) override {
        out[0] = 42;
        *length += 1;
    }
    void readState(const uint8_t*, int32_t length, float) override { reads.push_back(length); }
    mvStateForm stateForm() const override { return {mvStateKind::Weapon}; }
    std::vector<int32_t> reads;
};

// Records the datagrams handed to it; may answer each one to itself (a sender as fast as the
// reader).
class RecordingNet : public mvNetworkModule {
public:
    explicit RecordingNet(mvModule* owner) : mvNetworkModule(owner) {}
    void onPacket(uint8_t type, const uint8_t*, int32_t length, const mvNetAddress& from) override {
        types.push_back(type);
        lengths.push_back(length);
        senders.push_back(from);
        if (echoes > 0) {
            --echoes;
            const uint8_t byte = PACKET_LEAVE;
            socket().SendToBuf(from.address, from.port, &byte, 1, 0);
        }
    }
    std::vector<uint8_t> types;
    std::vector<int32_t> lengths;
    std::vector<mvNetAddress> senders;
    int32_t echoes = 0;
};

class NetworkModuleTest : public TreeTest {
protected:
    NetworkModuleTest() { names.hosts["testhost"].addresses = {ipOf("127.0.0.5")}; }
    template <typename T> T* add() {
        auto* module = new T(&root);
        module->attachToOwner();
        return module;
    }
    // A member call with values (an int for a number, else an object value).
    static std::string callWith(mvModule& module, const std::string& name, std::vector<mvVariant*> values) {
        std::vector<ValueRef> held;
        mvArgList args;
        for (mvVariant* v : values) {
            held.emplace_back(v);
            args.push_back(v);
        }
        ValueRef result(module.callMethod(name, nullptr, args));
        return result ? result->toText() : "<none>";
    }
    static int32_t idOf(mvModule& net, mvModule* object) {
        ValueRef id(net.callMethod("bindObject", nullptr, {ValueRef(makeVObject(object)).get()}));
        return id->toInt();
    }
    static int32_t read(mvModule& module, const std::string& name) { return result(module, name)->toInt(); }
    mvScriptObject* objectAt(mvNetworkModule& net, int32_t id) {
        ValueRef held(makeVInt(id));
        ValueRef object(net.callMethod("getObject", nullptr, {held.get()}));
        return objectFromValue(object.get());
    }
    // Opens the module's socket on a free loopback port, as a server does.
    uint16_t open(mvNetworkModule& net) {
        uint16_t port = freeLoopbackPort(MV_SOCK_DGRAM);
        EXPECT_NE(net.socket().Bind(port, 0), -1);
        net.handler().Add(net.socket());
        net.handler().Select(0, 0);
        net.setActive(true);
        return port;
    }
    const uint32_t loopback = ipOf("127.0.0.1");
    mvFakeNameServices names;  // the local host name resolves without a real look-up
};

TEST_F(NetworkModuleTest, SmallestFreeIdsAndExplicitIds) {
    auto* net = add<mvNetworkModule>();
    std::vector<TestNetObject*> objects;
    for (int i = 0; i < 6; ++i) objects.push_back(add<TestNetObject>());
    callWith(*net, "bindObject", {makeVInt(0), makeVObject(objects[0])});
    callWith(*net, "bindObject", {makeVInt(1), makeVObject(objects[1])});
    callWith(*net, "bindObject", {makeVInt(3), makeVObject(objects[2])});
    EXPECT_EQ(idOf(*net, objects[3]), 2);
    EXPECT_EQ(idOf(*net, objects[4]), 4);
    EXPECT_EQ(objectAt(*net, 2), objects[3]);
    EXPECT_EQ(objectAt(*net, 9), nullptr);  // a free id: the null object

    // Unbinding by object removes only its lowest id.
    callWith(*net, "bindObject", {makeVInt(7), makeVObject(objects[5])});
    callWith(*net, "bindObject", {makeVInt(9), makeVObject(objects[5])});
    callWith(*net, "unbindObject", {makeVObject(objects[5])});
    EXPECT_EQ(objectAt(*net, 7), nullptr);
    EXPECT_EQ(objectAt(*net, 9), objects[5]);

    // An explicit id: the object it held loses its first binding, then the id is replaced.
    callWith(*net, "bindObject", {makeVInt(20), makeVObject(objects[0])});
    callWith(*net, "bindObject", {makeVInt(25), makeVObject(objects[0])});
    callWith(*net, "bindObject", {makeVInt(25), makeVObject(objects[1])});
    EXPECT_EQ(objectAt(*net, 0), nullptr);
    EXPECT_EQ(objectAt(*net, 20), objects[0]);
    EXPECT_EQ(objectAt(*net, 25), objects[1]);

    // A number is an id (its low 8 bits), never an object.
    callWith(*net, "bindObject", {makeVInt(44), makeVObject(objects[2])});
    callWith(*net, "unbindObject", {makeVInt(300)});
    EXPECT_EQ(objectAt(*net, 44), nullptr);
    EXPECT_TRUE(errors.empty());
}

TEST_F(NetworkModuleTest, RefusedBindings) {
    auto* net = add<mvNetworkModule>();
    auto* plain = make(&root, "plain");
    auto* object = add<TestNetObject>();
    EXPECT_EQ(idOf(*net, plain), -1);
    EXPECT_EQ(idOf(*net, nullptr), -1);
    const int32_t handle = mvHandleRegistry::handleOf(object);
    EXPECT_EQ(callWith(*net, "bindObject", {makeVInt(handle)}), "-1");  // a number is no object
    EXPECT_EQ(errors, std::vector<std::string>(3, mvNetworkModule::MSG_NOT_NETWORKED));
    errors.clear();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(idOf(*net, object), i);
    EXPECT_EQ(idOf(*net, object), -1);
    EXPECT_EQ(errors, std::vector<std::string>{mvNetworkModule::MSG_NO_FREE_ID});
    EXPECT_EQ(objectAt(*net, 0), object);
}

TEST_F(NetworkModuleTest, DeletedObjectsLoseTheirBindings) {
    auto* net = add<mvNetworkModule>();
    auto* a = add<TestNetObject>();
    auto* b = add<TestNetObject>();
    EXPECT_EQ(idOf(*net, a), 0);
    EXPECT_EQ(idOf(*net, b), 1);
    a->deleteModule();
    std::vector<int> visited;
    net->forEachObject([&](uint8_t id, mvNetObject&) { visited.push_back(id); });
    EXPECT_EQ(visited, std::vector<int>{1});
    EXPECT_EQ(objectAt(*net, 0), nullptr);
    auto* c = add<TestNetObject>();
    EXPECT_EQ(idOf(*net, c), 0);
}

TEST_F(NetworkModuleTest, TrafficWindowsOverLoopback) {
    auto* net = add<RecordingNet>();
    const uint16_t port = open(*net);
    mvCapturingLog log;
    SocketHandler peerHandler(&log);
    UdpSocket peer(peerHandler, 2048);
    peer.EnsureSocket();
    const std::vector<uint8_t> datagram(100, PACKET_PING);
    for (int i = 0; i < 3; ++i) peer.SendToBuf(loopback, port, datagram.data(), 100, 0);
    net->socket().SendToBuf(loopback, port, datagram.data(), 10, 0);
    net->socket().SendToBuf(loopback, port, datagram.data(), 10, 0);

    for (int frame = 0; frame < 19; ++frame) ASSERT_TRUE(root.update(0.05f));
    EXPECT_EQ(read(*net, "trafficDown"), 0);  // the first window closes after 0.99 s
    ASSERT_TRUE(root.update(0.05f));
    EXPECT_EQ(read(*net, "trafficDown"), 320);
    EXPECT_EQ(read(*net, "packetsDown"), 5);
    EXPECT_EQ(read(*net, "trafficUp"), 20);
    EXPECT_EQ(read(*net, "packetsUp"), 2);
    EXPECT_EQ(net->types.size(), 5u);
    EXPECT_EQ(net->senders.back().address, loopback);
    EXPECT_EQ(net->senders.back().port, port);

    // A loss figure (one state packet missing of four) stays through a window without datagrams.
    net->down().lost = 1;
    net->down().numbered = 3;
    for (int i = 0; i < 4; ++i) peer.SendToBuf(loopback, port, datagram.data(), 100, 0);
    for (int frame = 0; frame < 20; ++frame) ASSERT_TRUE(root.update(0.05f));
    EXPECT_EQ(read(*net, "packetlossDown"), 25);
    for (int frame = 0; frame < 20; ++frame) ASSERT_TRUE(root.update(0.05f));
    EXPECT_EQ(read(*net, "packetsDown"), 0);
    EXPECT_EQ(read(*net, "packetlossDown"), 25);
    EXPECT_EQ(read(*net, "packetlossUp"), 0);

    // An inactive module counts datagrams and drops them.
    net->setActive(false);
    net->types.clear();
    peer.SendToBuf(loopback, port, datagram.data(), 100, 0);
    for (int frame = 0; frame < 5; ++frame) {
        net->handler().Select(0, 10000);
        ASSERT_TRUE(root.update(0.05f));
    }
    EXPECT_TRUE(net->types.empty());
    EXPECT_EQ(net->down().packetCount, 1);
}

TEST_F(NetworkModuleTest, NeverOpenedModuleReadsZero) {
    auto* net = add<mvNetworkModule>();
    for (int frame = 0; frame < 200; ++frame) ASSERT_TRUE(root.update(0.05f));
    for (const char* name : {"trafficDown", "trafficUp", "packetsDown", "packetsUp", "packetlossDown", "packetlossUp"})
        EXPECT_EQ(read(*net, name), 0) << name;
    EXPECT_EQ(read(*net, "port"), 6789);
    EXPECT_EQ(net->handler().GetLocalAddress(), "127.0.0.5");  // resolved at construction
}

TEST_F(NetworkModuleTest, DrainIsCappedPerFrame) {
    auto* net = add<RecordingNet>();
    const uint16_t port = open(*net);
    net->echoes = 9999;  // each datagram read sends the next one
    const uint8_t byte = PACKET_LEAVE;
    net->socket().SendToBuf(loopback, port, &byte, 1, 0);
    std::vector<size_t> perFrame;
    size_t before = 0;
    for (int frame = 0; frame < 6 && net->types.size() < 10000; ++frame) {
        ASSERT_TRUE(root.update(0.01f));
        perFrame.push_back(net->types.size() - before);
        before = net->types.size();
    }
    EXPECT_EQ(net->types.size(), 10000u);
    EXPECT_LE(perFrame.size(), 3u);
    for (size_t count : perFrame) EXPECT_LE(count, size_t{mvNetworkModule::DRAIN_CAP});
}

TEST_F(NetworkModuleTest, OnlyFatalSocketFailuresReachErrorMsg) {
    auto* net = add<mvNetworkModule>();
    net->socket().EnsureSocket();
    const uint8_t byte = 1;
    net->socket().SendToBuf(0, 9, &byte, 1, 0);  // 0.0.0.0: a failed send, level 1
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(net->up().packetCount, 1);  // counted before it was attempted

    mvHeldPorts held(1);
    auto* other = add<mvNetworkModule>();
    uint16_t port = held.first();
    EXPECT_EQ(other->socket().Bind(port, 0), -1);
    EXPECT_EQ(errors, std::vector<std::string>{"bind: 10048 Winsock error code: 10048"});
}

TEST_F(NetworkModuleTest, MasterAddressAndPort) {
    auto* net = add<mvNetworkModule>();
    set(*net, "masterAddress", makeVString("h:7000"));
    EXPECT_EQ(net->masterHost, "h");
    EXPECT_EQ(net->masterPort, 7000u);
    set(*net, "masterAddress", makeVString("g"));
    EXPECT_EQ(net->masterHost, "g");
    EXPECT_EQ(net->masterPort, 7000u);
    set(*net, "port", makeVInt(7100));
    EXPECT_EQ(read(*net, "port"), 7100);
    net->destroy();
    EXPECT_FALSE(net->isActive());
}

} // namespace
