/*
 * Runs the socket side of a network role. bindAndActivate opens the port; update then polls the
 * handler, which calls OnRawData on the socket, and that counts each datagram and hands it to
 * onPacket while the module is active. Sends go through the socket's own wrappers, which ask
 * maySend first and then count into the window that update advances. A map from one-byte ids to
 * weak bindings links received states to objects: deliverState looks the copy up and checks the
 * form before applying it. Scripts reach the bindings and figures through the member table.
 */
#include "net/mvNetworkModule.h"

#include <algorithm>
#include <chrono>

#include "engine/mvMain.h"
#include "net/mvStateForms.h"
#include "platform/mvMessageQueue.h"
#include "platform/mvNet.h"
#include "script/mvGameSpace.h"
#include "script/mvHandleRegistry.h"
#include "script/mvMemberTable.h"
#include "script/mvTextConv.h"
#include "script/mvVObject.h"
#include "script/mvValueFactory.h"

// A long frame closes one window only and leaves the rest in timer: at 0.5 with a dt of 2.0 the
// timer reaches 2.5 and keeps 1.5, so the next call closes another.
void mvTrafficWindow::advance(float dt) {
    timer += dt;
    if (timer < 1.0f) return;
    traffic = bytes;
    packets = packetCount;
    // Worked out in 64 bits, as lost may stand at the int32_t limit and is multiplied by 100. With
    // 1 lost and 2 accepted it is 100 / 3 = 33; a window with neither keeps the old figure.
    if (const int64_t expected = int64_t{lost} + numbered; expected != 0)
        lossPercent = static_cast<int32_t>(int64_t{lost} * 100 / expected);
    bytes = 0;
    packetCount = 0;
    lost = 0;
    numbered = 0;
    timer -= 1.0f;
}

void mvSocketLog::Error(SocketHandler&, Socket*, const std::string& call, int32_t code,
                        const std::string& text, int32_t level) {
    if (level != 2) return;
    mvMain::errorMsg(call + ": " + std::to_string(code) + " " + text);
}

mvSocketLog& mvSocketLog::global() {
    static mvSocketLog log;
    return log;
}

// A token bucket in function statics, so all callers share it. Room grows by the real time passed
// times RATE, up to BURST: once emptied, it has room for 10 datagrams after 0.25 seconds.
// Fractions are kept between calls.
bool mvGameDatagramBudget::take() {
    using Clock = std::chrono::steady_clock;
    static double room = BURST;
    static Clock::time_point filled = Clock::now();
    const Clock::time_point now = Clock::now();
    room = std::min<double>(BURST, room + std::chrono::duration<double>(now - filled).count() * RATE);
    filled = now;
    if (room < 1) return false;
    room -= 1;
    return true;
}

// Not a plain query: for a game's send each call takes room from the budget, so ask once for each
// datagram. The player's own sends return before the budget is touched.
bool mvNetworkModule::maySend(bool forGame) const {
    if (!forGame && !m_madeByGame && !mvNetworkGameScope::active()) return true;
    return mvGameDatagramBudget::take();
}

bool mvNetworkModule::resolve(const std::string& host, uint32_t& ip) {
    // Dotted text needs no name server, so the test stops before maySend and takes no room.
    if (!Socket::IsDottedText(host) && !maySend()) return false;
    return m_socket.u2ip(host, ip);
}

mvUdpSocket::mvUdpSocket(SocketHandler& handler, mvNetworkModule& module)
    : UdpSocket(handler, BUFFER_SIZE), m_module(module) {}

// Counts before the activity check, so received traffic shows in the figures even while the module
// is inactive. Dropping empty datagrams first is what makes reading data[0] valid.
void mvUdpSocket::OnRawData(const uint8_t* data, int32_t length, const mvSockAddr& from, int32_t) {
    if (length <= 0) return;
    m_module.down().count(length);
    if (!m_module.isActive()) return;
    mvNetAddress sender{from.address, netNtohs(from.port)};
    m_module.onPacket(data[0], data, length, sender);
}

void mvUdpSocket::SendToBuf(uint32_t address, uint16_t port, const void* data, int32_t length, int32_t flags,
                            bool forGame) {
    // Asked before counting, so a refused datagram leaves the figures alone. The other send
    // wrappers keep the same order.
    if (!m_module.maySend(forGame)) return;
    m_module.up().count(length);
    UdpSocket::SendToBuf(address, port, data, length, flags);
}

void mvUdpSocket::SendToBuf(const std::string& host, uint16_t port, const void* data, int32_t length, int32_t flags) {
    if (!m_module.maySend()) return;
    m_module.up().count(length);
    UdpSocket::SendToBuf(host, port, data, length, flags);
}

void mvUdpSocket::SendTo(uint32_t address, uint16_t port, const std::string& text, int32_t flags) {
    if (!m_module.maySend()) return;
    m_module.up().count(static_cast<int32_t>(text.size()));
    UdpSocket::SendTo(address, port, text, flags);
}

void mvUdpSocket::SendTo(const std::string& host, uint16_t port, const std::string& text, int32_t flags) {
    if (!m_module.maySend()) return;
    m_module.up().count(static_cast<int32_t>(text.size()));
    UdpSocket::SendTo(host, port, text, flags);
}

void mvUdpSocket::SendBuf(const void* data, int32_t length, int32_t flags) {
    if (!m_module.maySend()) return;
    m_module.up().count(length);
    UdpSocket::SendBuf(data, length, flags);
}

void mvUdpSocket::Send(const std::string& text, int32_t flags) {
    if (!m_module.maySend()) return;
    m_module.up().count(static_cast<int32_t>(text.size()));
    UdpSocket::Send(text, flags);
}

// Without a ':' port keeps the caller's value, so a default set beforehand stands. "host:7000"
// gives "host" and 7000.
void parseHostPort(const std::string& text, std::string& host, uint32_t& port) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) {
        host = text;
        return;
    }
    port = static_cast<uint32_t>(textToInt(text.substr(colon + 1)));
    host = text.substr(0, colon);
}

// Whether a game made the module is read once, here, and holds for later sends whatever code runs
// then.
mvNetworkModule::mvNetworkModule(mvModule* owner)
    : mvModule(owner), m_madeByGame(mvNetworkGameScope::active()), m_handler(&mvSocketLog::global()),
      m_socket(m_handler, *this) {
    m_handler.ResolveLocalHost();
}

mvNetworkModule::~mvNetworkModule() {
    // The socket leaves the handler's registry before either goes.
    if (m_socket.GetSocket() != INVALID_SOCKET) m_socket.Close();
}

const char* mvNetworkModule::className() const { return "mvNetworkModule"; }

bool mvNetworkModule::bindAndActivate() {
    uint16_t bound = static_cast<uint16_t>(port);
    if (m_socket.Bind(bound, PORT_RANGE) == -1) {
        mvMain::errorMsg(MSG_BIND_FAILED);
        return false;
    }
    port = bound;
    m_handler.Add(m_socket);
    // On a first start m_active is still false, so a datagram read by this poll is counted but not
    // passed to onPacket.
    m_handler.Select(0, 0);
    m_active = true;
    return true;
}

void mvNetworkModule::destroy() {
    // Cleared first: it ends the drain loop in update when a handler destroys the module from
    // inside it.
    m_active = false;
    mvModule::destroy();
}

// Empties the socket by polling without waiting until nothing is ready, at most DRAIN_CAP times.
// The windows advance even while the module is inactive, so the traffic and packet figures fall
// back to zero when traffic stops.
bool mvNetworkModule::update(float dt) {
    if (!mvModule::update(dt)) return false;
    if (m_active && m_handler.GetCount() > 0) {
        // A handler run by a datagram or an error report may destroy this module, and a signal
        // ends the run: draining stops.
        for (int32_t pass = 0; pass < DRAIN_CAP && m_active && !interruptRequested() &&
                               m_handler.Select(0, 0) > 0;
             ++pass) {}
    }
    m_down.advance(dt);
    m_up.advance(dt);
    return true;
}

void mvNetworkModule::onPacket(uint8_t, const uint8_t*, int32_t, const mvNetAddress&) {}

void mvNetworkModule::dropDead() {
    std::erase_if(m_objects, [](const auto& entry) { return entry.second.get() == nullptr; });
}

// Walks the ids in map order and stops at the first gap: with 0, 1 and 3 bound the candidate
// becomes 1, then 2, and stays 2. It is an int32_t so that 256, when all ids are taken, is seen as
// too large instead of wrapping to 0.
int32_t mvNetworkModule::bindObject(mvScriptObject* object) {
    mvWeak<mvNetObject> part = mvWeak<mvNetObject>::fromHandle(mvHandleRegistry::handleOf(object));
    if (!part.get()) {
        mvMain::errorMsg(MSG_NOT_NETWORKED);
        return NO_ID;
    }
    dropDead();
    int32_t candidate = 0;
    for (const auto& [id, bound] : m_objects) {
        if (candidate < id) break;
        candidate = id + 1;
    }
    if (candidate > 255) {
        mvMain::errorMsg(MSG_NO_FREE_ID);
        return NO_ID;
    }
    bind(static_cast<uint8_t>(candidate), part);
    return candidate;
}

bool mvNetworkModule::bindObjectWithId(uint8_t id, mvScriptObject* object) {
    mvWeak<mvNetObject> part = mvWeak<mvNetObject>::fromHandle(mvHandleRegistry::handleOf(object));
    if (!part.get()) {
        mvMain::errorMsg(MSG_NOT_NETWORKED);
        return false;
    }
    auto held = m_objects.find(id);
    if (held != m_objects.end()) {
        // A copy, since the erase may remove the entry that held points to. The search matches at
        // least that entry. If the old object sits under 2 and 5 and id is 5, entry 2 goes here
        // and bind overwrites 5.
        mvWeak<mvNetObject> previous = held->second;
        auto first = std::find_if(m_objects.begin(), m_objects.end(),
                                  [&](const auto& entry) { return entry.second == previous; });
        m_objects.erase(first);
    }
    bind(id, part);
    return true;
}

void mvNetworkModule::bind(uint8_t id, const mvWeak<mvNetObject>& part) {
    m_objects[id] = part;
    m_misfitReported[id] = false;
}

void mvNetworkModule::unbindId(uint8_t id) { m_objects.erase(id); }

void mvNetworkModule::unbindObject(mvScriptObject* object) {
    int32_t handle = mvHandleRegistry::handleOf(object);
    if (handle == 0) return;
    auto first = std::find_if(m_objects.begin(), m_objects.end(),
                              [&](const auto& entry) { return entry.second.handle() == handle; });
    if (first != m_objects.end()) m_objects.erase(first);
}

// Also cleans up: a binding whose object is gone is erased on look-up, which invalidates iterators
// to that entry.
mvScriptObject* mvNetworkModule::getObject(uint8_t id) {
    auto held = m_objects.find(id);
    if (held == m_objects.end()) return nullptr;
    if (!held->second.get()) {
        m_objects.erase(held);
        return nullptr;
    }
    return mvHandleRegistry::findObject(held->second.handle());
}

// A state for an id with no live object is dropped without a report. Of the sequence misfit,
// misfit, fit, misfit the first and the last are reported, since the fitting state clears the
// flag.
void mvNetworkModule::deliverState(uint8_t id, std::span<const uint8_t> bytes, float interval) {
    mvScriptObject* copy = getObject(id);
    auto* object = dynamic_cast<mvNetObject*>(copy);
    if (!object) return;
    const mvStateForm form = object->stateForm();
    if (stateFits(form, bytes)) {
        m_misfitReported[id] = false;
        object->readState(bytes.data(), static_cast<int32_t>(bytes.size()), interval);
        return;
    }
    if (m_misfitReported[id]) return;
    m_misfitReported[id] = true;
    mvMain::errorMsg("Network state of object " + std::to_string(id) +
                     " does not fit its copy and is not applied: the state is " + statesFitting(bytes) + " (" +
                     byteCountText(int32_t(bytes.size())) + "), the copy " + copy->className() + " is " +
                     stateFormName(form) + " (" + byteCountText(stateLength(form)) + ")");
}

// visit must not remove the entry it is called for, or the loop's map iterator breaks; getObject
// does so when the object is gone.
void mvNetworkModule::forEachObject(const std::function<void(uint8_t, mvNetObject&)>& visit) {
    dropDead();
    for (const auto& [id, bound] : m_objects) {
        if (mvNetObject* object = bound.get()) visit(id, *object);
    }
}

namespace {
// An object argument names an object; anything else is no object (a number never becomes one).
mvScriptObject* objectArgument(const mvVariant* value) {
    return value && value->typeId() == VT_OBJECT ? objectFromValue(value) : nullptr;
}
} // namespace

const mvMembers<mvNetworkModule>& mvNetworkModule::members() {
    using M = mvMember<mvNetworkModule>;
    static const mvMembers<mvNetworkModule> table(&mvModule::members(), {
        M::property("port", [](mvNetworkModule& n) { return makeVIntPtr(&n.port, &n); },
                    [](mvNetworkModule& n, mvVariant* v) { n.port = v->toInt(); }),
        M::setter("masterAddress", [](mvNetworkModule& n, mvVariant* v) {
            parseHostPort(v->toText(), n.masterHost, n.masterPort);
        }),
        M::get("trafficDown", [](mvNetworkModule& n) { return makeVIntPtr(&n.m_down.traffic, &n); }),
        M::get("trafficUp", [](mvNetworkModule& n) { return makeVIntPtr(&n.m_up.traffic, &n); }),
        M::get("packetsDown", [](mvNetworkModule& n) { return makeVIntPtr(&n.m_down.packets, &n); }),
        M::get("packetsUp", [](mvNetworkModule& n) { return makeVIntPtr(&n.m_up.packets, &n); }),
        M::get("packetlossDown", [](mvNetworkModule& n) { return makeVIntPtr(&n.m_down.lossPercent, &n); }),
        M::get("packetlossUp", [](mvNetworkModule& n) { return makeVIntPtr(&n.m_up.lossPercent, &n); }),
        M::method("bindObject", 1, [](mvNetworkModule& n, const mvArgList& args) -> mvVariant* {
            return makeVInt(n.bindObject(objectArgument(args[0])));
        }),
        M::method("bindObject", 2, [](mvNetworkModule& n, const mvArgList& args) -> mvVariant* {
            // Ids are cut to one byte: 256 becomes 0 and -1 becomes 255.
            const uint8_t id = static_cast<uint8_t>(args[0]->toInt());
            n.bindObjectWithId(id, objectArgument(args[1]));
            return nullptr;
        }),
        M::method("unbindObject", 1, [](mvNetworkModule& n, const mvArgList& args) -> mvVariant* {
            if (args[0]->typeId() == VT_OBJECT)
                n.unbindObject(objectFromValue(args[0]));
            else
                n.unbindId(static_cast<uint8_t>(args[0]->toInt()));
            return nullptr;
        }),
        M::method("getObject", 1, [](mvNetworkModule& n, const mvArgList& args) -> mvVariant* {
            return makeVObject(n.getObject(static_cast<uint8_t>(args[0]->toInt())));
        }),
    });
    return table;
}
