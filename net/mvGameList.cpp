/*
 * Runs a server listing as a chain of datagrams: list request, advert, info query, info reply. The
 * set of asked servers links the last two steps: an advert adds an address, and the first readable
 * reply from it takes it out again. The listing timer serves both as the timeout and as the clock
 * the pings are measured with.
 */
#include "net/mvGameList.h"

#include <array>
#include <cstring>
#include <string>

#include "core/mvBinary.h"
#include "core/mvMathUtil.h"
#include "net/mvProtocol.h"
#include "script/mvGameSpace.h"
#include "script/mvValueFactory.h"

namespace {

void fire(mvScriptObject& object, const char* name, const mvArgList& args = mvNoArgs) {
    if (mvVariant* result = object.fireEvent(name, &args)) result->release();
}

}  // namespace

void mvGameList::start() {
    uint32_t ip = 0;
    // An address of 0 counts as unresolved. The listing is switched on even then, so the timeout
    // in update still reports "no_servers".
    const bool resolved = !m_client.masterHost.empty() && m_client.resolve(m_client.masterHost, ip) && ip != 0;
    if (resolved) m_client.masterIp = ip;
    m_client.socket().EnsureSocket();
    m_client.handler().Add(m_client.socket());
    m_client.handler().Select(0, 0);
    m_client.setActive(true);
    listing = true;
    // A listing a game's code asked for is the game's: its queries draw on the game budget.
    m_forGame = mvNetworkGameScope::active();
    listTimer = 0;
    infoReplies = 0;
    // Replies to an earlier listing's queries carry stamps of a timer that has since restarted, so
    // their servers must no longer count as asked.
    m_asked.clear();
    if (!resolved) return;
    std::array<uint8_t, 1> request;
    buildMasterListRequest(request);
    m_client.socket().SendToBuf(m_client.masterIp, static_cast<uint16_t>(m_client.masterPort), request.data(), 1, 0);
}

void mvGameList::update(float dt) {
    listTimer += dt;
    if (listTimer > mvNetTimers::LIST_TIMEOUT && infoReplies == 0) fire(m_client, "no_servers");
}

bool mvGameList::fromMaster(const mvNetAddress& from) const {
    return m_client.masterIp != 0 && from.address == m_client.masterIp && from.port == m_client.masterPort;
}

bool mvGameList::hears(uint8_t type, const mvNetAddress& from) const {
    return (type == PACKET_INFO_REPLY && m_asked.contains(from)) || (type == MASTER_ADVERT && fromMaster(from));
}

void mvGameList::onAdvert(std::span<const uint8_t> data, const mvNetAddress& from) {
    if (!fromMaster(from)) return;
    // The type byte alone is the master's empty list, reported at once without waiting for the
    // timeout.
    if (data.size() == 1) {
        fire(m_client, "no_servers");
        return;
    }
    mvMasterAdvert advert;
    // One advert names one server: bytes after the seventh are not read.
    if (data.size() < 7 || !readMasterAdvert(data.first(7), advert)) return;
    if (advert.ip == 0 || advert.port == 0) return;
    if (m_asked.size() >= MAX_ASKED) return;
    // A server advertised twice before it answers is queried twice but held once, so only its
    // first reply is described.
    m_asked.insert({advert.ip, advert.port});
    std::array<uint8_t, 5> query;
    buildInfoQuery(query, listTimer);
    m_client.socket().SendToBuf(advert.ip, advert.port, query.data(), static_cast<int32_t>(query.size()), 0,
                                m_forGame);
    fire(m_client, "advert_received");
}

void mvGameList::onInfoReply(std::span<const uint8_t> data, const mvNetAddress& from) {
    mvInfoReply reply;
    // A reply that can't be read leaves the server in the set, so a later good one still counts.
    if (!m_asked.contains(from) || !readInfoReply(data, reply)) return;
    m_asked.erase(from);
    ++infoReplies;
    std::string sender;
    m_client.socket().l2ip(from.address, sender);
    sender += ':';
    sender += std::to_string(from.port);
    const float echoed = loadLittleEndian<float>(reply.stamp.data());
    // A query stamped 1.25 and answered at 1.5 gives 250 ms. The echo is whatever the server sent
    // back, hence the saturating conversion. The timer moves only in update, so the ping is no
    // finer than the update step.
    const int32_t ping = saturateToInt((double(listTimer) - double(echoed)) * 1000.0);
    // Game type, players and limit pass as signed bytes: 255 reaches handlers as -1.
    const mvArgList args = {
        makeVString(sender),
        makeVString(std::string(reply.name)),
        makeVInt(static_cast<int8_t>(reply.gameType)),
        makeVInt(static_cast<int8_t>(reply.players)),
        makeVInt(static_cast<int8_t>(reply.limit)),
        makeVInt(reply.version),
        makeVInt(ping),
    };
    // Counters and set are already settled and only local values are used afterwards, so a handler
    // may start a new listing.
    fire(m_client, "description", args);
    for (mvVariant* value : args) value->release();
}
