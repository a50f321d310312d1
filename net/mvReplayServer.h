// mvReplayServer: plays a replay file back to one client in real time. It answers the client's
// pings, takes the sender of the connect probe as its audience and sends it every recorded
// datagram unchanged when its time comes; quiet stretches longer than a quarter second are cut
// short. It understands no other packet.
//
// Unlike a game server it answers nothing before a connect probe, and it pauses when its audience
// has been silent for 30 s until a new probe arrives: a forged probe cannot aim the recording at
// an address for good.
//
// A replay plays only to a client of the name it was recorded for (its client takes no welcome of
// another name): a JOIN of another name from the audience is answered with REJECT "Replay
// recorded for "<name>"", reported, and playback starts over, waiting for the next probe.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "net/mvNetworkModule.h"
#include "net/mvReplayStore.h"

class mvReplayServer : public mvNetworkModule {
public:
    // A gap to the next record above this is jumped.
    static constexpr float MAX_GAP = 0.25f;
    // Silence of the audience after which playback pauses until the next probe.
    static constexpr float AUDIENCE_TIMEOUT = 30.0f;

    explicit mvReplayServer(mvModule* owner);
    ~mvReplayServer() override;

    const char* className() const override;
    static const mvMembers<mvReplayServer>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    bool update(float dt) override;
    void onPacket(uint8_t type, const uint8_t* data, int32_t length, const mvNetAddress& from) override;

    // Loads the file into a new store and waits for a connect probe; binds the port (or one of
    // the ten above it) unless the socket is already bound.
    void start(const std::string& file);

    uint32_t clientIp = 0;
    uint16_t clientPort = 0;
    float playClock = 0;
    bool clientKnown = false;
    // Seconds since the audience last sent anything.
    float audienceSilence = 0;
    const mvReplayStore* replayStore() const { return m_replayStore.get(); }
    // The name the loaded replay's first welcome gives its client; empty without one.
    const std::string& recordedFor() const { return m_recordedFor; }

private:
    // Refuses the audience's JOIN of a name the replay was not recorded for.
    void onJoin(std::span<const uint8_t> data);

    std::unique_ptr<mvReplayStore> m_replayStore;
    std::string m_recordedFor;
    // The last name refused, reported once in a row.
    std::string m_refused;
};
