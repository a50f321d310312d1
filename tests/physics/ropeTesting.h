// Test helpers for ropes of either kind, a chain (mvPhysRope) or a straight rope, made and
// attached as content makes them.
#pragma once

#include "physics/mvRope.h"

enum class RopeKind { Chain, Straight };

// A rope of the kind under owner.
inline mvBaseRope* makeRope(RopeKind kind, mvModule* owner) {
    mvBaseRope* rope = kind == RopeKind::Chain ? static_cast<mvBaseRope*>(new mvPhysRope(owner))
                                               : new mvStraightRope(owner);
    rope->attachToOwner();
    return rope;
}

// attach of either kind; a chain gets a node every 0.5 m.
inline void tieRope(mvBaseRope* rope, mvObject* a, const mvVector3& pa, mvObject* b, const mvVector3& pb,
                    float tension) {
    if (auto* chain = dynamic_cast<mvPhysRope*>(rope))
        chain->attach(a, pa, b, pb, 0.5f, tension);
    else
        static_cast<mvStraightRope*>(rope)->attach(a, pa, b, pb, tension);
}
