// The skeleton's state machine (states, entries, randomizer slots, channel switches) and the
// bone noise. Random draws come from the engine-wide generator in a fixed order.
#include <cmath>
#include <utility>

#include "core/mvRandom.h"
#include "scene/mvSkeleton.h"

namespace {

// min + r * (max - min) / 32767 for a fresh draw r.
float drawCountdown(const mvStateRandomizer& slot) {
    const int32_t r = mvRand();
    // The draw 0 gives minTime and the largest draw gives maxTime. With times 2 and 6, a draw of
    // 16383 gives 2 + 16383 * 4 / 32767, just under 4.
    return slot.minTime + float(r) * (slot.maxTime - slot.minTime) / float(MV_RAND_MAX);
}

// 2 r / 32767 - 1 for a fresh draw r: uniform in [-1, 1].
float drawUnit() {
    const int32_t r = mvRand();
    return float(2 * r) / float(MV_RAND_MAX) - 1;
}

// Starts from the weight the instance has now, so a fade begun halfway through another one goes on
// without a jump.
void rampTo(mvAnimationInstance& instance, float target, float time, float curve, float ease) {
    instance.startRamp(instance.weight, target, time, curve, ease);
}

}  // namespace

// Index m_stateCount itself is valid, as states count from 0 to m_stateCount. Entries are kept,
// but both slots lose their times, so setStateRandomizer has to be called after this.
bool mvSkeleton::setStateData(int32_t stateIndex, float blendTime, float curve, float ease) {
    if (stateIndex < 0 || stateIndex > m_stateCount) return false;
    mvSkeletonState& state = m_states[size_t(stateIndex)];
    state.blendTime = blendTime;
    state.curve = curve;
    state.ease = ease;
    for (mvStateRandomizer& slot : state.randomizers) {
        slot.minTime = 0;
        slot.maxTime = 0;
        slot.current = -1;
        slot.passingCount = 0;
    }
    return true;
}

// SELECT_RANDOM0 wins when both slot flags are set. An entry added to a slot of a running state
// lies past passingCount and is not drawn until setState gathers the slot again.
bool mvSkeleton::setStateAnim(int32_t stateIndex, const mvStateAnim& entry) {
    if (stateIndex < 0 || stateIndex > m_stateCount || !entry.instance) return false;
    mvSkeletonState& state = m_states[size_t(stateIndex)];
    if (entry.flags & SELECT_RANDOM0)
        state.randomizers[0].entries.push_back(entry);
    else if (entry.flags & SELECT_RANDOM1)
        state.randomizers[1].entries.push_back(entry);
    else
        state.entries.push_back(entry);
    return true;
}

bool mvSkeleton::setStateRandomizer(int32_t stateIndex, int32_t slotIndex, float minTime, float maxTime,
                                    float blendTime, float curve, float ease) {
    if (stateIndex < 0 || stateIndex > m_stateCount || slotIndex < 0 || slotIndex >= mvSkeletonState::RANDOMIZER_COUNT)
        return false;
    mvSkeletonState& state = m_states[size_t(stateIndex)];
    mvStateRandomizer& slot = state.randomizers[slotIndex];
    slot.minTime = minTime;
    slot.maxTime = maxTime;
    // The blend settings belong to the state, not to the slot: the latest call sets them for both
    // slots.
    state.randomBlendTime = blendTime;
    state.randomCurve = curve;
    state.randomEase = ease;
    return true;
}

bool mvSkeleton::setState(int32_t channel, int32_t stateIndex, bool force) {
    if (channel < 0 || channel >= m_channelCount || stateIndex < 0 || stateIndex > m_stateCount) return false;
    int32_t& current = m_channelStates[size_t(channel)];
    if (!force && current == stateIndex) return true;
    mvSkeletonState& next = m_states[size_t(stateIndex)];
    // The state being entered sets the fade for both sides, the old entries going out and the new
    // ones coming in.
    const float blendTime = next.blendTime;
    const float curve = next.curve;
    const float ease = next.ease;
    if (!m_statesPrimed) {
        // The first switch silences the main entries of every other state at once.
        for (int32_t s = 1; s <= m_stateCount; ++s) {
            if (s == stateIndex) continue;
            for (mvStateAnim& entry : m_states[size_t(s)].entries) entry.instance->weight = 0;
        }
        m_statesPrimed = true;
    }
    // Fading out comes before entering. When force re-enters the same state, old and next are one
    // object, and slot.current must be used before the gathering below moves the entries it
    // indexes.
    if (current != 0) {
        mvSkeletonState& old = m_states[size_t(current)];
        for (mvStateAnim& entry : old.entries)
            if (entry.instance->weight > 0) rampTo(*entry.instance, 0, blendTime, curve, ease);
        for (mvStateRandomizer& slot : old.randomizers) {
            if (slot.current < 0) continue;
            mvAnimationInstance& instance = *slot.entries[size_t(slot.current)].instance;
            slot.current = -1;
            if (instance.weight > 0) rampTo(instance, 0, blendTime, curve, ease);
        }
    }
    current = stateIndex;
    for (mvStateAnim& entry : next.entries) {
        if (!passesFilter(entry)) continue;
        rampTo(*entry.instance, entry.weight, blendTime, curve, ease);
        entry.instance->speed = entry.speed;
        if (entry.flags & START_BEGINNING) entry.instance->time = 0;
    }
    for (mvStateRandomizer& slot : next.randomizers) {
        // Passing entries gather at the front in their order.
        int32_t passing = 0;
        // Entries A, B, C, D with only B and D passing become B, A, C, D and then B, D, C, A, with
        // passing at 2. Those that fail may lose their order.
        for (size_t j = 0; j < slot.entries.size(); ++j) {
            if (!passesFilter(slot.entries[j])) continue;
            if (size_t(passing) != j) std::swap(slot.entries[j], slot.entries[size_t(passing)]);
            mvStateAnim& entry = slot.entries[size_t(passing)];
            // Done for each passing entry, not just the picked one, because updateRandomizers
            // later only ramps weights.
            entry.instance->speed = entry.speed;
            if (entry.flags & START_BEGINNING) entry.instance->time = 0;
            ++passing;
        }
        slot.passingCount = passing;
        if (passing == 0) continue;
        const int32_t pick = mvRand() % passing;
        mvStateAnim& entry = slot.entries[size_t(pick)];
        rampTo(*entry.instance, entry.weight, blendTime, curve, ease);
        slot.current = pick;
        slot.countdown = drawCountdown(slot);
    }
    return true;
}

// Forcing the switch asks the filter again: entries that no longer pass fade out, and the slots
// draw a new pick.
void mvSkeleton::refreshStates() {
    for (int32_t channel = 0; channel < m_channelCount; ++channel)
        setState(channel, m_channelStates[size_t(channel)], true);
}

void mvSkeleton::updateRandomizers(float dt) {
    for (int32_t channel = 0; channel < m_channelCount; ++channel) {
        mvSkeletonState& state = m_states[size_t(m_channelStates[size_t(channel)])];
        for (mvStateRandomizer& slot : state.randomizers) {
            if (slot.maxTime == 0) continue;
            slot.countdown -= dt;
            if (slot.countdown > 0) continue;
            // Drawn even when there is nothing to change to. Time overrun is dropped, so a slot
            // changes at most once per call.
            slot.countdown = drawCountdown(slot);
            // Also keeps the modulo below from dividing by zero.
            if (slot.passingCount <= 1) continue;
            if (slot.current >= 0)
                rampTo(*slot.entries[size_t(slot.current)].instance, 0, state.randomBlendTime, state.randomCurve,
                       state.randomEase);
            // Uniform among the passing entries other than the current one.
            int32_t pick = mvRand() % (slot.passingCount - 1);
            // With 4 passing entries and current 1, the draw gives 0, 1 or 2, and 1 is replaced by
            // 3, leaving 0, 2 and 3 equally likely.
            if (pick == slot.current) pick = slot.passingCount - 1;
            mvStateAnim& entry = slot.entries[size_t(pick)];
            rampTo(*entry.instance, entry.weight, state.randomBlendTime, state.randomCurve, state.randomEase);
            slot.current = pick;
        }
    }
}

void mvSkeleton::applyNoise(mvBone& bone, float damp, float dt) {
    mvVector3& offset = bone.noiseOffset;
    mvVector3& velocity = bone.noiseVelocity;
    mvVector3 pull;
    // The pull back grows with the offset: at 5 it equals the largest draw, so pull lies in [-2,
    // 0]. The order z, y, x fixes which draw each axis gets.
    pull.z = drawUnit() - 0.2f * offset.z;
    pull.y = drawUnit() - 0.2f * offset.y;
    pull.x = drawUnit() - 0.2f * offset.x;
    velocity = velocity * damp + pull * dt;
    // Uses the velocity just updated. From rest, with damp 0.9, dt 0.1 and a pull of 1, velocity
    // becomes 0.1 and offset 0.01.
    offset = offset * damp + velocity * dt;
    const mvQuaternion& r = bone.rotation;
    // Adding to x, y and z alone breaks the unit length, which normalizing restores.
    bone.rotation = mvQuaternion(r.x + noiseAmount * offset.x, r.y + noiseAmount * offset.y,
                                 r.z + noiseAmount * offset.z, r.w)
                        .normalized();
}
