// The listener: the ears of the scene.
#include "audio/mvListener.h"

#include <cmath>

#include <AL/al.h>

#include "audio/mvAudioDevice.h"
#include "core/mvConstants.h"
#include "script/mvValueFactory.h"
#include "script/mvVObject.h"

namespace {

// A weak handle: it does not own the listener, and no list of earlier listeners exists to fall
// back on.
mvWeak<mvListener> current;

} // namespace

mvListener* currentListener() { return current.get(); }

const mvMembers<mvListener>& mvListener::members() {
    using M = mvMember<mvListener>;
    static const mvMembers<mvListener> table(&mvModule::members(), {
        M::method("setPosition", 3, [](mvListener& l, const mvArgList& args) -> mvVariant* {
            const float x = args[0]->toFloat();
            const float y = args[1]->toFloat();
            const float z = args[2]->toFloat();
            l.setPosition({x, y, z});
            return nullptr;
        }),
        M::method("setOrientation", 4, [](mvListener& l, const mvArgList& args) -> mvVariant* {
            const float angle = args[0]->toFloat();
            const float x = args[1]->toFloat();
            const float y = args[2]->toFloat();
            const float z = args[3]->toFloat();
            l.setOrientation(mvQuaternion(angle, mvVector3(x, y, z)));
            return nullptr;
        }),
        M::property("volume", [](mvListener& l) { return makeVFloatPtr(&l.m_volume, &l); },
                    [](mvListener& l, mvVariant* v) { l.setVolume(v->toFloat()); }),
        M::property("tracked", [](mvListener& l) { return makeVObject(l.tracked()); },
                    [](mvListener& l, mvVariant* v) { l.setTracked(objectFromValueAs<mvModule>(v)); }),
    });
    return table;
}

mvListener::mvListener(mvModule* owner) : mvModule(owner) { current = mvWeak<mvListener>(this); }

mvListener::~mvListener() { current.reset(); }

// The value is stored before any check, so after setVolume(-1) volume() gives -1 while the OpenAL
// gain stays as it was.
void mvListener::setVolume(float volume) {
    m_volume = volume;
    if (!audioDevice().isOn()) return;
    // OpenAL refuses a negative, NaN or infinite gain: the listener keeps its last one.
    if (std::isfinite(volume) && volume >= 0) alListenerf(AL_GAIN, volume);
    // OpenAL holds an error until it is read; reading it here leaves none for a later check to
    // find.
    alGetError();
}

bool mvListener::update(float dt) {
    if (audioDevice().isOn()) {
        // Null once the tracked module is deleted: the matrix falls back to the identity and
        // m_position counts as world coordinates again.
        mvModule* tracked = m_tracked.get();
        m_matrix = tracked ? tracked->matrix() : mvMatrix();
        // Sounds measure their range from this stored value, so a new position or a moved tracked
        // module counts only from the next update with audio on.
        m_worldPosition = m_matrix.transformPoint(m_position);
        mvVector3 velocity = m_matrix.transformDirection(m_velocity);
        // The offset is turned into world axes before the tracked module is asked for its velocity
        // at that point, which adds to the listener's own.
        if (tracked) velocity += tracked->pointVelocity(m_matrix.transformDirection(m_position));
        // An unrotated listener looks along negative Z with Y up. With no tracked module the array
        // below is then {0, 0, -1, 0, 1, 0}; AL_ORIENTATION needs the "at" vector first and "up"
        // second.
        const mvVector3 at = m_matrix.transformDirection(m_orientation.rotate(VECTOR_NEG_Z));
        const mvVector3 up = m_matrix.transformDirection(m_orientation.rotate(VECTOR_Y));
        const ALfloat orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
        alListener3f(AL_POSITION, m_worldPosition.x, m_worldPosition.y, m_worldPosition.z);
        alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
        alListenerfv(AL_ORIENTATION, orientation);
        alGetError();
    }
    return mvModule::update(dt);
}
