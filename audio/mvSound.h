// mvSound: a positional sound module. It follows its owner's world matrix and velocity and plays
// one of the WAV buffers it loaded; it holds an OpenAL source only while it is to be heard: from a
// start within its range until half a second after it fell silent or left the range. Looping
// sounds take a source again by themselves when they come back into range.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <AL/al.h>

#include "core/mvVector3.h"
#include "engine/mvModule.h"

class mvSound : public mvModule {
public:
    // Seconds a held source may stay silent or out of range before it is given back.
    static constexpr float RELEASE_DELAY = 0.5f;

    explicit mvSound(mvModule* owner);
    ~mvSound() override;
    const char* className() const override { return "mvSound"; }
    static const mvMembers<mvSound>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Gives the source back before the module goes.
    void destroy() override;
    // Places the source, counts its idle time, takes one for a loop in range; then the children.
    bool update(float dt) override;
    // Takes or gives back the source by value and the owner's audible flag; false also keeps
    // update and play from taking one until a true call (the module's own flag stays).
    void setAudible(bool audible) override;

    // Adds the cached buffer of a WAV file as a variant. While audio is off nothing is read and
    // the load is reported (soundsOffMessage).
    virtual void load(const std::string& path);
    // Forgets every variant (the buffers stay in the cache).
    virtual void unload();

    // Starts (from the beginning, a random variant when a source is held) or stops the sound.
    void play(bool start, bool loop);
    void setPitch(float pitch);
    void setVolume(float volume);
    void setVolumeFactor(float factor);
    void setRelative(bool relative);
    void setMinDistance(float distance);
    void setMaxDistance(float distance);
    void setPosition(const mvVector3& position) { m_position = position; }
    // Pushes every source parameter while a source is held.
    void applySourceParams();
    // Takes (want, and a buffer to play) or gives back the source.
    void setSourceHeld(bool want);
    // Distance for range decisions: from the current listener, or the origin without one.
    float distanceToListener() const;

    ALuint source() const { return m_source; }
    ALuint currentBuffer() const { return m_currentBuffer; }
    const std::vector<ALuint>& variants() const { return m_variants; }
    bool isSourceHeld() const { return m_sourceHeld; }
    bool isLooping() const { return m_looping; }
    bool isSuppressed() const { return m_suppressed; }
    const mvVector3& worldPosition() const { return m_worldPosition; }
    float pitch() const { return m_pitch; }
    float volume() const { return m_volume; }
    float minDistance() const { return m_minDistance; }
    float maxDistance() const { return m_maxDistance; }
    float volumeFactor() const { return m_volumeFactor; }

protected:
    std::vector<ALuint> m_variants;
    ALuint m_currentBuffer = 0;

private:
    // worldPosition from the owner's current matrix.
    void updateWorldPosition();
    // AL_POSITION and AL_VELOCITY of the held source.
    void placeSource();
    // The owner's audible flag.
    bool ownerAudible() const;

    ALuint m_source = 0;
    mvVector3 m_position;
    mvVector3 m_velocity;
    bool m_sourceHeld = false;
    bool m_looping = false;
    bool m_relative = false;
    // Made inaudible by setAudible(false): no source is taken until setAudible(true).
    bool m_suppressed = false;
    float m_minDistance = 10;
    float m_maxDistance = 100;
    float m_pitch = 1;
    float m_volume = 1;
    float m_volumeFactor = 1;
    mvVector3 m_worldPosition;
    float m_releaseTimer = 0;
};

// What a load while audio is off reports.
std::string soundsOffMessage(const std::string& path);
