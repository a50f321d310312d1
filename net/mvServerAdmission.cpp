// mvServer's admission: joins, their pending welcomes, the acknowledgements that admit them and
// the players' changes a new player hears of.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "engine/mvMain.h"
#include "net/mvServer.h"
#include "net/mvServerPlayer.h"

std::vector<mvPlayerImage> mvWelcomeListing::images() const {
    std::vector<mvPlayerImage> images;
    for (const Player& player : players) images.push_back({player.team, player.id, player.name});
    return images;
}

std::vector<mvPlayerImage> mvServer::playerImages() const {
    std::vector<mvPlayerImage> images;
    for (const mvServerPlayer* listed : m_players)
        images.push_back({listed->info.team, listed->id(), listed->name()});
    return images;
}

std::shared_ptr<const mvWelcomeListing> mvServer::currentListing() {
    const auto same = [this](const mvWelcomeListing& listing) {
        if (listing.game != m_gameNumber || listing.worldInit != worldInit || listing.players.size() != m_players.size())
            return false;
        for (size_t i = 0; i < m_players.size(); ++i) {
            const mvWelcomeListing::Player& listed = listing.players[i];
            const mvServerPlayer& player = *m_players[i];
            if (listed.team != player.info.team || listed.id != player.id() || listed.name != player.name()) return false;
        }
        return true;
    };
    if (m_listing && same(*m_listing)) return m_listing;
    auto listing = std::make_shared<mvWelcomeListing>();
    for (const mvServerPlayer* player : m_players) listing->players.push_back({player->info.team, player->id(), player->name()});
    listing->worldInit = worldInit;
    listing->game = m_gameNumber;
    m_listing = std::move(listing);
    return m_listing;
}

void mvServer::welcomeToNewGame() {
    const std::vector<mvPlayerImage> images = playerImages();
    const std::vector<mvServerPlayer*> players = m_players;
    for (mvServerPlayer* player : players) {
        mvConnection* connection = player->connection();
        if (!connection || player->isDestroyed()) continue;
        if (!sendWelcome(*connection, player->name(), player->id(), images, "the players keep the old game"))
            break;
    }
    flushDrops();
}

std::span<const uint8_t> mvServer::writeWelcome(std::array<uint8_t, mvNetLimits::MAX_RELIABLE_INNER>& out,
                                                std::string_view name, uint32_t id,
                                                const std::vector<mvPlayerImage>& images, std::string_view fallback) const {
    const size_t length = images.size() <= mvNetLimits::MAX_COUNT ? buildWelcome(out, name, id, images, worldInit) : 0;
    if (length == 0)
        mvMain::errorMsg("Welcome of " + std::to_string(41 + 38 * images.size() + worldInit.size()) +
                         " bytes does not fit a reliable message: " + std::string(fallback));
    return std::span<const uint8_t>(out.data(), length);
}

bool mvServer::sendWelcome(mvConnection& connection, std::string_view name, uint32_t id,
                           const std::vector<mvPlayerImage>& images, std::string_view fallback) {
    std::array<uint8_t, mvNetLimits::MAX_RELIABLE_INNER> welcome;
    const std::span<const uint8_t> message = writeWelcome(welcome, name, id, images, fallback);
    if (!message.empty()) send(connection, message, true);
    return !message.empty();
}

void mvServer::handleJoin(const mvNetAddress& from, mvConnection* connection, std::string_view name) {
    // Every join comes from a port of its own: one from an admitted address restarts nothing.
    // Its welcome was acknowledged, and what follows it is resent until it is.
    if (connection && connection->player) return;
    // A repeat of a pending join: the same welcome again, unchanged. A join of another name is
    // new: a forged join made ahead of a client's address keeps nothing of the client's, and
    // the join it ends is told so.
    if (auto pending = m_pending.find(from); pending != m_pending.end()) {
        if (pending->second.name == name.substr(0, mvNetLimits::NAME_SIZE - 1)) {
            sendPendingWelcome(from, pending->second);
            return;
        }
        endJoin(pending);
    }
    if (m_players.size() >= uint32_t(maxPlayers)) {
        refuse(from);
        return;
    }
    std::shared_ptr<const mvWelcomeListing> listing = currentListing();
    if (!listing->fits()) {
        if (!m_welcomeTooLongReported)
            mvMain::errorMsg("Welcome of " + std::to_string(listing->length()) +
                             " bytes does not fit a reliable message: join refused");
        m_welcomeTooLongReported = true;
        refuse(from);
        return;
    }
    m_welcomeTooLongReported = false;
    holdJoin(from, name, std::move(listing));
}

void mvServer::refuse(const mvNetAddress& to) {
    std::array<uint8_t, 65> reject;
    sendTo(to, std::span<const uint8_t>(reject.data(), buildReject(reject, REASON_FULL)));
}

void mvServer::sendPendingWelcome(const mvNetAddress& to, const mvPendingJoin& join) {
    std::array<uint8_t, mvNetLimits::MAX_RELIABLE_INNER> welcome;
    const size_t length = buildWelcome(welcome, join.name, join.id, join.listing->images(), join.listing->worldInit);
    std::array<uint8_t, mvNetLimits::MAX_RELIABLE_INNER + 2> carrier;
    sendTo(to, std::span<const uint8_t>(carrier.data(),
                                        buildReliable(carrier, join.sequence, std::span<const uint8_t>(welcome.data(), length))));
}

void mvServer::holdJoin(const mvNetAddress& from, std::string_view name, std::shared_ptr<const mvWelcomeListing> listing) {
    // The oldest pending join gives way: forged joins take one another's place, and a real one
    // keeps its record for MAX_PENDING joins after it.
    if (m_pending.size() >= MAX_PENDING) forgetJoin(m_pending.find(m_pendingOrder.begin()->second));
    mvPendingJoin join;
    join.name = std::string(name.substr(0, mvNetLimits::NAME_SIZE - 1));
    join.id = nextPlayerId();
    // An address whose player is gone starts a new stream; the sequence its welcome opens with is
    // what a stranger that reads nothing must guess.
    join.sequence = uint8_t(m_random());
    // Unlike the address's ended join: the acknowledgement of that one's welcome comes first, and
    // a new welcome drawn alike (1 in 256) admitted nobody.
    if (const auto ended = m_forgotten.find(from); ended != m_forgotten.end())
        while (join.sequence == ended->second.sequence) join.sequence = uint8_t(m_random());
    join.order = ++m_joinCount;
    join.listing = std::move(listing);
    join.born = join.heard = m_uptime;
    sendPendingWelcome(from, join);
    m_resends[0].push_back({m_uptime + mvNetTimers::WELCOME_RESEND, join.order, from});
    m_pendingOrder[join.order] = from;
    m_pending.insert_or_assign(from, std::move(join));
}

mvServer::PendingJoins::iterator mvServer::dropPending(PendingJoins::iterator pending) {
    m_pendingOrder.erase(pending->second.order);
    return m_pending.erase(pending);
}

void mvServer::forgetJoin(PendingJoins::iterator pending) {
    if (m_forgottenOrder.size() >= MAX_FORGOTTEN) {
        m_forgotten.erase(m_forgottenOrder.front());
        m_forgottenOrder.pop_front();
    }
    if (m_forgotten.insert_or_assign(pending->first, mvForgottenJoin{pending->second.id, pending->second.sequence}).second)
        m_forgottenOrder.push_back(pending->first);
    dropPending(pending);
}

void mvServer::endJoin(PendingJoins::iterator pending) {
    tellOut(pending->first, pending->second.id);
    forgetJoin(pending);
}

void mvServer::tellOut(const mvNetAddress& to, uint32_t id) {
    std::array<uint8_t, 5> left;
    buildPlayerLeft(left, id);
    sendTo(to, left);
}

void mvServer::handlePendingAck(PendingJoins::iterator pending, uint8_t sequence) {
    // One guess per join: a wrong sequence ends it.
    if (sequence != pending->second.sequence) {
        endJoin(pending);
        return;
    }
    const mvNetAddress address = pending->first;
    const mvPendingJoin join = std::move(pending->second);
    dropPending(pending);
    // The players filled the server since its welcome: the client hears why and leaves at once.
    if (m_players.size() >= uint32_t(maxPlayers)) {
        refuse(address);
        tellOut(address, join.id);
        return;
    }
    admit(address, join);
}

bool mvServer::handleForgottenAck(const mvNetAddress& from, uint8_t sequence) {
    auto found = m_forgotten.find(from);
    if (found == m_forgotten.end() || found->second.sequence != sequence) return false;
    const uint32_t id = found->second.id;
    m_forgotten.erase(found);
    std::erase(m_forgottenOrder, from);
    tellOut(from, id);
    return true;
}

void mvServer::admit(const mvNetAddress& address, const mvPendingJoin& join) {
    mvConnection& connection = makeConnection(address);
    connection.queue = std::make_unique<mvReliableQueue>(uint8_t(join.sequence + 1));
    auto* player = new mvServerPlayer(this, &connection, join.name, 0, join.id);
    connection.player = player;
    // A restart since its welcome: the new game's welcome follows, as the players got it.
    if (join.listing->game == m_gameNumber ||
        !sendWelcome(connection, join.name, join.id, playerImages(), "the player keeps the old game"))
        sendChangesSince(connection, *join.listing);
    player->attachToOwner();
}

// A pending welcome goes out WELCOME_SENDS times, WELCOME_RESEND and then growing waits apart;
// a late acknowledgement still admits the join.
void mvServer::resendWelcomes() {
    for (size_t stage = 0; stage < m_resends.size(); ++stage) {
        std::deque<mvWelcomeResend>& due = m_resends[stage];
        while (!due.empty() && due.front().due <= m_uptime) {
            const mvWelcomeResend resend = due.front();
            due.pop_front();
            auto join = m_pending.find(resend.address);
            if (join == m_pending.end() || join->second.order != resend.order) continue;
            sendPendingWelcome(resend.address, join->second);
            if (stage + 1 < m_resends.size())
                m_resends[stage + 1].push_back(
                    {m_uptime + mvNetTimers::WELCOME_RESEND * std::pow(mvNetTimers::WELCOME_GROWTH, float(stage + 1)),
                     resend.order, resend.address});
        }
    }
}

void mvServer::expirePending() {
    // In order of arrival: only joins whose address spoke since they arrived are passed over.
    for (auto it = m_pendingOrder.begin(); it != m_pendingOrder.end();) {
        auto join = m_pending.find(it->second);
        if (m_uptime - join->second.born < mvNetTimers::PING_TIMEOUT) break;
        ++it;
        if (m_uptime - join->second.heard >= mvNetTimers::PING_TIMEOUT) dropPending(join);
    }
}

void mvServer::sendChangesSince(mvConnection& connection, const mvWelcomeListing& listed) {
    const auto isListed = [&listed](uint32_t id) {
        return std::any_of(listed.players.begin(), listed.players.end(), [id](const auto& p) { return p.id == id; });
    };
    for (const mvWelcomeListing::Player& was : listed.players) {
        if (std::any_of(m_players.begin(), m_players.end(), [&was](const mvServerPlayer* p) { return p->id() == was.id; }))
            continue;
        std::array<uint8_t, 5> left;
        buildPlayerLeft(left, was.id);
        // A full queue drops the joining player: nothing more is sent.
        if (!send(connection, left, true)) return;
    }
    for (const mvServerPlayer* player : m_players) {
        if (isListed(player->id())) continue;
        std::array<uint8_t, mvNetLimits::PLAYER_IMAGE_SIZE> image;
        player->writeJoinedImage(image.data());
        if (!send(connection, image, true)) return;
    }
}

// Pending joins need no look-up: their ids are among the last drawn, and the counter would have
// to run through 2^32 ids within a pending join's life to come back to one.
uint32_t mvServer::nextPlayerId() {
    for (;;) {
        ++m_lastPlayerId;
        if (m_lastPlayerId == 0) continue;
        const bool taken = std::any_of(m_players.begin(), m_players.end(),
                                       [this](const mvServerPlayer* p) { return p->id() == m_lastPlayerId; });
        if (!taken) return m_lastPlayerId;
    }
}
