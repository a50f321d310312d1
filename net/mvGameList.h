// mvGameList: a client's listing of the games announced to a master server. It asks the master
// for its list (MASTER_LIST_REQUEST), sends PACKET_INFO_QUERY to each server the master names and
// turns each PACKET_INFO_REPLY into a "description" event with the server's ping; "no_servers"
// comes with an empty list and at every update once 10 s passed without any description.
//
// Only the master's own address and port may name servers: an advert from anyone else is
// ignored, so the client never queries an address a stranger tells it. Only servers it asked
// describe themselves, once per query: a reply from anyone else, or a second one, is not heard.
#pragma once

#include <cstdint>
#include <set>
#include <span>

#include "net/mvNetworkModule.h"

class mvGameList {
public:
    // The client whose socket, master address and events the listing uses.
    explicit mvGameList(mvNetworkModule& client) : m_client(client) {}

    // Resolves the master, makes sure the socket is registered, activates the client, forgets
    // the servers asked before and sends the list request (nothing when the master is empty or
    // does not resolve).
    void start();
    void stop() { listing = false; }
    // The listing timer, while the client is active and listing.
    void update(float dt);
    // Whether an idle or listing client hears this datagram: the master's adverts, the replies
    // of servers asked and not answered yet.
    bool hears(uint8_t type, const mvNetAddress& from) const;
    void onAdvert(std::span<const uint8_t> data, const mvNetAddress& from);
    void onInfoReply(std::span<const uint8_t> data, const mvNetAddress& from);

    bool listing = false;
    float listTimer = 0;      // seconds since start; the stamp of the info queries
    uint32_t infoReplies = 0;  // descriptions since start

private:
    // The most servers waiting for their reply (a master's adverts beyond it are not queried).
    static constexpr size_t MAX_ASKED = 4096;

    bool fromMaster(const mvNetAddress& from) const;

    mvNetworkModule& m_client;
    // The servers queried that have not answered yet.
    std::set<mvNetAddress> m_asked;
    // The listing was asked for by a game's code.
    bool m_forGame = false;
};
