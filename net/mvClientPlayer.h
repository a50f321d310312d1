// mvClientPlayer: one player of the game as a client sees it (its own player included), a child
// of the mvClient. Holds the name and the 25-byte record the server broadcasts; keeps the
// client's player map and `self` up to date as it is attached and destroyed.
#pragma once

#include <cstdint>
#include <string>

#include "engine/mvModule.h"
#include "net/mvProtocol.h"
#include "script/mvWeak.h"

class mvClient;

class mvClientPlayer : public mvModule {
public:
    // Only the client creates players and attaches each right away.
    mvClientPlayer(mvClient* owner, const std::string& name, int8_t team, uint32_t id);

    const char* className() const override { return "mvClientPlayer"; }
    static const mvMembers<mvClientPlayer>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Child of the client, in its map under the id (replacing an entry), "player_add".
    void attachToOwner() override;
    // Out of the map (its own entry), out of `self`, "player_remove", the module's destroy.
    void destroy() override;

    const std::string& name() const { return m_name; }
    uint32_t id() const { return m_id; }

    // The record; a PACKET_PLAYER_INFO record overwrites it whole, id included.
    mvPlayerInfo info;

private:
    mvClient* client() const;

    mvWeak<mvClient> m_client;
    std::string m_name;
    // The id the client's map knows the player by.
    uint32_t m_id;
    // Its destroy has begun.
    bool m_leaving = false;
};
