// The skeleton's script members. Each row matches its name with its argument counts only;
// other calls go on to the module's members and end as events.
#include "scene/mvSkeleton.h"
#include "script/mvVArray.h"
#include "script/mvValueFactory.h"

namespace {

// An argument without a value reads as empty text here, and as 0 and false in the two helpers
// below.
std::string textArg(const mvArgList& args, size_t i) { return args[i] ? args[i]->toText() : std::string(); }
int32_t intArg(const mvArgList& args, size_t i) { return args[i] ? args[i]->toInt() : 0; }
bool boolArg(const mvArgList& args, size_t i) { return args[i] && args[i]->toBool(); }

// The OR of the masks of the groups named by the arguments from first on.
uint32_t groupMask(const mvSkeleton& skeleton, const mvArgList& args, size_t first) {
    // Groups with masks 1 and 4 give 5. Unknown names add nothing, so a call that names no known
    // group yields 0, whose meaning depends on the method that receives it.
    uint32_t mask = 0;
    for (size_t i = first; i < args.size(); ++i) mask |= skeleton.getGroup(textArg(args, i));
    return mask;
}

// blendAnimation (name, from, to, time[, curve = 50[, ease = 0]]).
mvVariant* blendWithRamp(mvSkeleton& s, const mvArgList& args) {
    const float curve = args.size() > 4 ? floatArg(args, 4) : 50.0f;
    s.blendAnimation(textArg(args, 0), floatArg(args, 1), floatArg(args, 2), floatArg(args, 3), curve,
                     floatArg(args, 5));
    return nullptr;
}

// setStateRandomizer (state, slot, min, max, blend time[, curve = 50[, ease = 0]]).
mvVariant* setRandomizer(mvSkeleton& s, const mvArgList& args) {
    const float curve = args.size() > 5 ? floatArg(args, 5) : 50.0f;
    s.setStateRandomizer(intArg(args, 0), intArg(args, 1), floatArg(args, 2), floatArg(args, 3), floatArg(args, 4),
                         curve, floatArg(args, 6));
    return nullptr;
}

mvVariant* playWithLoop(mvSkeleton& s, const mvArgList& args) {
    // Leaving the third argument out means looping, even for an instance loaded with DONT_LOOP,
    // since playAnimation overwrites the loop setting.
    s.playAnimation(textArg(args, 0), floatArg(args, 1), args.size() < 3 || boolArg(args, 2));
    return nullptr;
}

mvVariant* enable(mvSkeleton& s, const mvArgList& args) {
    // With the name alone the instance is switched on; the second argument can also switch it off.
    s.enableAnimation(textArg(args, 0), args.size() < 2 || boolArg(args, 1));
    return nullptr;
}

mvVariant* stateData(mvSkeleton& s, const mvArgList& args) {
    // A refused state number goes unnoticed by the script, as the false result is dropped.
    s.setStateData(intArg(args, 0), floatArg(args, 1), floatArg(args, 2), floatArg(args, 3));
    return nullptr;
}

}  // namespace

const mvMembers<mvSkeleton>& mvSkeleton::members() {
    using M = mvMember<mvSkeleton>;
    // Built once, on the first call, and linked to the module's own table for names not found
    // here. A method row takes exactly the given number of arguments, so optional arguments need
    // one row per count; a methodFrom row takes that many or more.
    static const mvMembers<mvSkeleton> table(&mvModule::members(), {
        M::method("addGroup", 2, [](mvSkeleton& s, const mvArgList& args) -> mvVariant* {
            // When the groups are full the bit is 0, and the bones named in the array are left
            // unchanged.
            const uint32_t bit = s.addGroup(textArg(args, 0));
            // A full table's "errorMsg" handler may have deleted the skeleton.
            if (s.isDestroyed()) return nullptr;
            s.addBonesToGroup(bit, arrayTexts(args[1]));
            return nullptr;
        }),
        M::methodFrom("virtualGroup", 2, [](mvSkeleton& s, const mvArgList& args) -> mvVariant* {
            // The masks are joined now and stored as a plain number: naming groups with bits 1 and
            // 4 stores 5, and later changes to either name do not reach it. Bones that join bit 1
            // or 4 later do belong to it, because membership is tested by bits.
            s.setGroup(textArg(args, 0), groupMask(s, args, 1));
            return nullptr;
        }),
        M::methodFrom("loadAnimation", 2, [](mvSkeleton& s, const mvArgList& args) -> mvVariant* {
            const int32_t flags = args.size() > 2 ? intArg(args, 2) : 0;
            // Group names start at the fourth argument, so flags must be given before them.
            // Without any known group the mask is 0 and tracks are bound on all bones they name.
            s.loadAnimation(textArg(args, 0), textArg(args, 1), flags, groupMask(s, args, 3));
            return nullptr;
        }),
        M::method("unloadAnimation", 1, [](mvSkeleton& s, const mvArgList& args) -> mvVariant* {
            s.unloadAnimation(textArg(args, 0));
            return nullptr;
        }),
        M::method("playAnimation", 2, playWithLoop),
        M::method("playAnimation", 3, playWithLoop),
        M::method("stopAnimation", 1, [](mvSkeleton& s, const mvArgList& args) -> mvVariant* {
            // Stopping sets the speed to 0 but keeps the time, the weight and the enabled flag, so
            // the instance still takes part in the blend with its pose.
            s.playAnimation(textArg(args, 0), 0, true);
            return nullptr;
        }),
        M::method("rewindAnimation", 1, [](mvSkeleton& s, const mvArgList& args) -> mvVariant* {
            s.rewindAnimation(textArg(args, 0));
            return nullptr;
        }),
        M::method("enableAnimation", 1, enable),
        M::method("enableAnimation", 2, enable),
        M::method("disableAnimation", 1, [](mvSkeleton& s, const mvArgList& args) -> mvVariant* {
            // Unlike stopAnimation, this takes the instance out of the blend: update no longer
            // advances it and blendTracks passes it over. Its time is kept for when it is enabled
            // again.
            s.enableAnimation(textArg(args, 0), false);
            return nullptr;
        }),
        M::method("blendAnimation", 2, [](mvSkeleton& s, const mvArgList& args) -> mvVariant* {
            // Two arguments set the weight at once; the forms with four to six start a ramp
            // instead.
            s.setAnimationWeight(textArg(args, 0), floatArg(args, 1));
            return nullptr;
        }),
        M::method("blendAnimation", 4, blendWithRamp),
        M::method("blendAnimation", 5, blendWithRamp),
        M::method("blendAnimation", 6, blendWithRamp),
        M::method("blendGroup", 3, [](mvSkeleton& s, const mvArgList& args) -> mvVariant* {
            // Takes a single group name; an unknown one gives mask 0, for which blendGroup does
            // nothing.
            s.blendGroup(textArg(args, 0), s.getGroup(textArg(args, 1)), floatArg(args, 2));
            return nullptr;
        }),
        M::method("setStateData", 3, stateData),
        M::method("setStateData", 4, stateData),
        M::method("setStateAnim", 5, [](mvSkeleton& s, const mvArgList& args) -> mvVariant* {
            mvStateAnim entry;
            // Null for a name no instance has; setStateAnim then refuses the entry, so animations
            // must be loaded before the states that use them.
            entry.instance = s.findAnimation(textArg(args, 1));
            entry.speed = floatArg(args, 2);
            entry.weight = floatArg(args, 3);
            entry.flags = intArg(args, 4);
            s.setStateAnim(intArg(args, 0), entry);
            return nullptr;
        }),
        M::method("setStateRandomizer", 5, setRandomizer),
        M::method("setStateRandomizer", 6, setRandomizer),
        M::method("setStateRandomizer", 7, setRandomizer),
        M::method("setState", 2, [](mvSkeleton& s, const mvArgList& args) -> mvVariant* {
            // The channel comes first, then the state. Scripts always pass force as false here.
            s.setState(intArg(args, 0), intArg(args, 1), false);
            return nullptr;
        }),
        M::methodFrom("setNoiseGroups", 1, [](mvSkeleton& s, const mvArgList& args) -> mvVariant* {
            // Replaces the earlier choice instead of adding to it. If no name is known the mask is
            // 0, and noise then applies to every bone while noiseAmount is not 0.
            s.setNoiseGroups(groupMask(s, args, 0));
            return nullptr;
        }),
        M::methodFrom("syncAnimations", 2, [](mvSkeleton& s, const mvArgList& args) -> mvVariant* {
            for (size_t i = 0; i < args.size(); ++i) {
                const std::string first = textArg(args, i);
                // Visits each pair once, as syncAnimations links both sides itself: a, b, c gives
                // a-b, a-c and b-c. A name given twice is not linked to itself.
                for (size_t j = i + 1; j < args.size(); ++j) s.syncAnimations(first, textArg(args, j));
            }
            return nullptr;
        }),
        M::property("color", [](mvSkeleton& s) { return makeVInt(int32_t(s.color())); },
                    [](mvSkeleton& s, mvVariant* v) { s.setColor(uint32_t(v->toInt())); }),
        M::property("name", [](mvSkeleton& s) { return makeVString(s.name); },
                    [](mvSkeleton& s, mvVariant* v) { s.name = v->toText(); }),
        M::property("noiseAmount", [](mvSkeleton& s) { return makeVFloatPtr(&s.noiseAmount, &s); },
                    [](mvSkeleton& s, mvVariant* v) { s.noiseAmount = v->toFloat(); }),
    });
    return table;
}
