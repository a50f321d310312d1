// mvServerPlayer: one admitted client on the server, a child of its mvServer and a driver. The
// objects it drives or controls ask it for controls; the first request of a type opens a control
// channel on the client, whose control blocks then arrive in its controls packets. It pings its
// client and sends it the player records every five seconds and closes a channel nothing read.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "net/mvProtocol.h"
#include "vehicles/mvController.h"
#include "engine/mvModule.h"

class mvServer;
struct mvConnection;

// The latest control block the client sent for one type code.
struct mvControlChannel {
    std::vector<uint8_t> block;
    bool used = false;
};

class mvServerPlayer : public mvModule, public mvDriver {
public:
    // Only the server's admission creates players; the id is not 0 and unique on the server.
    mvServerPlayer(mvServer* server, mvConnection* connection, const std::string& name, int8_t team, uint32_t id);

    const char* className() const override { return "mvServerPlayer"; }
    static const mvMembers<mvServerPlayer>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Child of the server, in its player list, announced to every player (itself included),
    // "player_add". The server attaches a player once its client acknowledged its welcome.
    void attachToOwner() override;
    // "player_remove", its own id in a PACKET_PLAYER_LEFT to its client (once, unreliable: its
    // queue goes with it) unless the client left, out of the list and the connection,
    // PACKET_PLAYER_LEFT to the others when it was announced, out of the vehicle it drives, then
    // the module's destroy.
    void destroy() override;
    // Ping, player records, channel sweep, then the children.
    bool update(float dt) override;

    // Copies the channel of typeCode into buffer, or opens one (the buffer stays as it was).
    void fillControls(mvModule* object, uint32_t typeCode, uint8_t* buffer, int32_t length, float dt) override;
    // A block from the client: taken only for an open channel of exactly its length; a change
    // wakes the driven vehicle.
    void receiveControls(uint32_t channel, std::span<const uint8_t> bytes);
    // A PACKET_PONG from the player's address.
    void pong();
    // Its client sent PACKET_LEAVE: its removal is not told back to it.
    void leftByClient() { m_leftByClient = true; }
    void writeJoinedImage(uint8_t* out) const;

    mvConnection* connection() const { return m_connection; }
    void clearConnection() { m_connection = nullptr; }
    const std::string& name() const { return m_name; }
    uint32_t id() const { return info.id; }
    uint16_t nextStateSequence() { return m_stateSequence++; }
    const std::map<uint32_t, mvControlChannel>& channels() const { return m_channels; }

    mvPlayerInfo info;

private:
    mvServer* server() const;
    void sweepChannels();
    // Tells the client that this player is out, when it was announced and did not leave itself.
    void tellRemoved(mvServer& host);

    mvWeak<mvServer> m_server;
    mvConnection* m_connection;
    std::string m_name;
    float m_pingTimer = mvNetTimers::SERVER_PING;
    float m_infoTimer = mvNetTimers::PLAYER_INFO - mvNetTimers::PLAYER_INFO_FIRST;
    // From 1: a client takes only a state numbered above the last it took, which is 0 at each
    // game start, so a first packet numbered 0 was always dropped (a whole interval of a slow
    // packet rate with the mirrors where the world-init text made them).
    uint16_t m_stateSequence = 1;
    bool m_pongReceived = false;
    // Announced to the players by attachToOwner: its leaving is announced too.
    bool m_welcomed = false;
    // Its destroy has begun.
    bool m_leaving = false;
    bool m_leftByClient = false;
    std::map<uint32_t, mvControlChannel> m_channels;
};
