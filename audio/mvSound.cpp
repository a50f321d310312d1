// Positional sounds: source handling, range decisions and the script members.
#include "audio/mvSound.h"

#include <cmath>

#include "audio/mvAudioDevice.h"
#include "audio/mvListener.h"
#include "core/mvRandom.h"
#include "engine/mvMain.h"
#include "script/mvValueFactory.h"

namespace {

// OpenAL refuses negative, NaN and infinite gains and pitches: the source keeps its last one.
void setSourceFloatIfValid(ALuint source, ALenum parameter, float value) {
    if (std::isfinite(value) && value >= 0) alSourcef(source, parameter, value);
}

} // namespace

std::string soundsOffMessage(const std::string& path) {
    return "Sound \"" + path + "\" not loaded: sounds are off (call enable_sounds() first)";
}

const mvMembers<mvSound>& mvSound::members() {
    using M = mvMember<mvSound>;
    static const mvMembers<mvSound> table(&mvModule::members(), {
        M::method("setPosition", 3, [](mvSound& s, const mvArgList& args) -> mvVariant* {
            const float x = args[0]->toFloat();
            const float y = args[1]->toFloat();
            const float z = args[2]->toFloat();
            s.setPosition({x, y, z});
            return nullptr;
        }),
        M::method("load", 1, [](mvSound& s, const mvArgList& args) -> mvVariant* {
            s.load(args[0]->toText());
            return nullptr;
        }),
        M::method("play", 1, [](mvSound& s, const mvArgList& args) -> mvVariant* {
            s.play(true, args[0]->toBool());
            return nullptr;
        }),
        M::method("stop", mvMemberTable::ANY_ARGS, [](mvSound& s, const mvArgList&) -> mvVariant* {
            s.play(false, false);
            return nullptr;
        }),
        M::property("pitch", [](mvSound& s) { return makeVFloatPtr(&s.m_pitch, &s); },
                    [](mvSound& s, mvVariant* v) { s.setPitch(v->toFloat()); }),
        M::property("volume", [](mvSound& s) { return makeVFloatPtr(&s.m_volume, &s); },
                    [](mvSound& s, mvVariant* v) { s.setVolume(v->toFloat()); }),
        M::property("minDistance", [](mvSound& s) { return makeVFloatPtr(&s.m_minDistance, &s); },
                    [](mvSound& s, mvVariant* v) { s.setMinDistance(v->toFloat()); }),
        M::property("maxDistance", [](mvSound& s) { return makeVFloatPtr(&s.m_maxDistance, &s); },
                    [](mvSound& s, mvVariant* v) { s.setMaxDistance(v->toFloat()); }),
        M::property("relative", [](mvSound& s) { return makeVBool(s.m_relative); },
                    [](mvSound& s, mvVariant* v) { s.setRelative(v->toBool()); }),
    });
    return table;
}

mvSound::mvSound(mvModule* owner) : mvModule(owner) {}

mvSound::~mvSound() {
    // A sound freed without destroy still gives its source back.
    setSourceHeld(false);
}

void mvSound::destroy() {
    // The source goes first: unload is virtual, and the music version deletes its buffers, which
    // OpenAL refuses while a source still uses them.
    setSourceHeld(false);
    unload();
    mvModule::destroy();
}

void mvSound::load(const std::string& path) {
    if (!audioDevice().isOn()) {
        // Nothing is read while audio is off, and nothing is loaded again when it comes on.
        mvMain::errorMsg(soundsOffMessage(path));
        m_currentBuffer = 0;
        return;
    }
    const ALuint buffer = audioDevice().getBuffer(path);
    // The member call holds this sound; a handler of a report may have destroyed it.
    if (isDestroyed()) return;
    m_currentBuffer = buffer;
    // A WAV that failed to load still has a cached empty buffer, so it counts as a variant; only 0
    // is left out. Loading a path twice lists its buffer twice: after a, a, b a random pick gives
    // a two times in three.
    if (m_currentBuffer != 0) m_variants.push_back(m_currentBuffer);
}

void mvSound::unload() {
    m_currentBuffer = 0;
    m_variants.clear();
}

bool mvSound::ownerAudible() const { return m_owner && m_owner->isAudible(); }

void mvSound::updateWorldPosition() {
    m_worldPosition = m_owner ? m_owner->matrix().transformPoint(m_position) : m_position;
}

float mvSound::distanceToListener() const {
    // A relative position is already an offset from the listener, so its length is the distance.
    if (m_relative) return m_position.length();
    if (const mvListener* listener = currentListener())
        return m_worldPosition.distance(listener->worldPosition());
    return m_worldPosition.length();
}

void mvSound::applySourceParams() {
    if (!m_sourceHeld) return;
    setSourceFloatIfValid(m_source, AL_PITCH, m_pitch);
    setSourceFloatIfValid(m_source, AL_GAIN, m_volume * m_volumeFactor);
    alSourcef(m_source, AL_MIN_GAIN, 0);
    // OpenAL clamps after distance attenuation. With the default distances, volume 2 is heard at 1
    // close by and at 0.2 at maxDistance.
    alSourcef(m_source, AL_MAX_GAIN, 1);
    // The gain at maxDistance is a tenth of that at minDistance; no range, no rolloff.
    const float range = m_maxDistance - m_minDistance;
    // The inverse model gives min / (min + rolloff * (distance - min)). For 10 and 100 the rolloff
    // is 10 * 9 / 90 = 1, and the gain at 100 is 10 / (10 + 90) = 0.1. Equal distances divide by
    // zero, which the next line turns into rolloff 0.
    const float rolloff = m_minDistance * 9 / range;
    alSourcef(m_source, AL_ROLLOFF_FACTOR, range > 0 && std::isfinite(rolloff) ? rolloff : 0);
    alSourcef(m_source, AL_REFERENCE_DISTANCE, m_minDistance);
    alSourcef(m_source, AL_MAX_DISTANCE, m_maxDistance);
    alSourcei(m_source, AL_LOOPING, m_looping ? AL_TRUE : AL_FALSE);
    alSourcei(m_source, AL_SOURCE_RELATIVE, m_relative ? AL_TRUE : AL_FALSE);
    alGetError();
}

void mvSound::placeSource() {
    const mvMatrix& matrix = m_owner ? m_owner->matrix() : mvMatrix();
    mvVector3 velocity = matrix.transformDirection(m_velocity);
    // OpenAL uses the velocity for Doppler shift only and does not move the source by it, so
    // update has to place a held source again every time.
    if (m_owner) velocity += m_owner->pointVelocity(matrix.transformDirection(m_position));
    alSource3f(m_source, AL_POSITION, m_worldPosition.x, m_worldPosition.y, m_worldPosition.z);
    alSource3f(m_source, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
    alGetError();
}

void mvSound::setSourceHeld(bool want) {
    // Without a buffer a request to hold counts as a release.
    const bool hold = want && m_currentBuffer != 0;
    // Asking again for a source already held changes nothing, so playback is not restarted.
    if (hold == m_sourceHeld) return;
    if (hold) {
        m_source = audioDevice().createSource();
        // No source to be had: the sound stays unheld, and a loop tries again from update while it
        // is in range.
        if (m_source == 0) return;
        // Set before the parameters are pushed, since applySourceParams returns at once for a
        // sound that is not held.
        m_sourceHeld = true;
        updateWorldPosition();
        alSourcei(m_source, AL_BUFFER, ALint(m_currentBuffer));
        applySourceParams();
        placeSource();
        alSourcePlay(m_source);
        alGetError();
        return;
    }
    m_sourceHeld = false;
    alSourceStop(m_source);
    audioDevice().deleteSource(m_source);
    m_source = 0;
}

void mvSound::play(bool start, bool loop) {
    if (!start || !ownerAudible() || !audioDevice().isOn()) {
        m_looping = false;
        setSourceHeld(false);
        return;
    }
    // Remembered even while suppressed, so a loop can start when setAudible(true) comes; a
    // one-shot asked for meanwhile is dropped.
    m_looping = loop;
    if (m_suppressed) return;
    if (!m_sourceHeld) {
        updateWorldPosition();
        // Taking the source also starts it, with the current buffer and no random pick. Out of
        // range nothing starts: a loop waits for update, a one-shot is lost.
        setSourceHeld(distanceToListener() < m_maxDistance);
        return;
    }
    if (m_variants.size() >= 2) {
        m_currentBuffer = m_variants[size_t(mvRand()) % m_variants.size()];
        if (m_currentBuffer == 0) return;
        // OpenAL refuses to change the buffer of a playing source, so it is stopped first.
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, ALint(m_currentBuffer));
    }
    alSourceRewind(m_source);
    alSourcePlay(m_source);
    alGetError();
}

void mvSound::setAudible(bool audible) {
    m_suppressed = !audible;
    // Only a loop is given a source here, so a one-shot cut off by false does not resume. Range is
    // not checked: a loop too far away takes a source, and update gives it back after the release
    // delay.
    setSourceHeld(audible && ownerAudible() && m_looping);
}

bool mvSound::update(float dt) {
    // Comes first because the distance below is measured from this position.
    updateWorldPosition();
    // Only a held source or a loop that may take one needs the distance.
    const bool mayTake = !m_sourceHeld && m_looping && !m_suppressed;
    const float distance = m_sourceHeld || mayTake ? distanceToListener() : 0;
    if (mayTake && distance < m_maxDistance) setSourceHeld(true);
    if (m_sourceHeld) {
        // If the query fails, the source counts as silent and is released in time.
        ALint state = AL_STOPPED;
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        // A loop is idle only when out of range. Taking needs a distance below maxDistance and
        // idling one above it, so at exactly maxDistance a loop neither takes a source nor starts
        // to lose one.
        const bool idle = (state != AL_PLAYING && !m_looping) || distance > m_maxDistance;
        if (!idle) {
            // One audible update restarts the count, so short gaps do not add up. With dt 0.2 the
            // timer goes 0.2, 0.4, 0.6, and the third idle update in a row releases the source.
            m_releaseTimer = 0;
        } else if ((m_releaseTimer += dt) >= RELEASE_DELAY) {
            setSourceHeld(false);
        }
    }
    // Tested again, as the source may just have been released.
    if (m_sourceHeld) placeSource();
    return mvModule::update(dt);
}

void mvSound::setPitch(float pitch) {
    m_pitch = pitch;
    if (m_sourceHeld) {
        setSourceFloatIfValid(m_source, AL_PITCH, m_pitch);
        alGetError();
    }
}

void mvSound::setVolume(float volume) {
    m_volume = volume;
    // Passes the unchanged factor to push the new product: volume 0.5 with factor 0.5 gives gain
    // 0.25.
    setVolumeFactor(m_volumeFactor);
}

void mvSound::setVolumeFactor(float factor) {
    m_volumeFactor = factor;
    if (m_sourceHeld) {
        setSourceFloatIfValid(m_source, AL_GAIN, m_volume * m_volumeFactor);
        alGetError();
    }
}

void mvSound::setRelative(bool relative) {
    m_relative = relative;
    if (m_sourceHeld) {
        alSourcei(m_source, AL_SOURCE_RELATIVE, m_relative ? AL_TRUE : AL_FALSE);
        alGetError();
    }
}

void mvSound::setMinDistance(float distance) {
    m_minDistance = distance;
    // The rolloff depends on both distances, so everything is pushed again. Without a source
    // nothing is sent now; setSourceHeld does it when one is taken.
    applySourceParams();
}

void mvSound::setMaxDistance(float distance) {
    // Besides the rolloff, this is the limit that play and update compare the distance with, so it
    // takes effect there even while no source is held.
    m_maxDistance = distance;
    applySourceParams();
}
