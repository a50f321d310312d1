// Pointer and gauge controls.
#include "gui/mvInstrumentCtrls.h"

#include "core/mvMatrix.h"
#include "script/mvValueFactory.h"

const mvMembers<mvInstrumentCtrl>& mvInstrumentCtrl::members() {
    using M = mvMember<mvInstrumentCtrl>;
    static const mvMembers<mvInstrumentCtrl> table(&mvControl::members(), {
        M::property("multiplier", [](mvInstrumentCtrl& c) { return makeVFloat(c.multiplier); },
                    [](mvInstrumentCtrl& c, mvVariant* v) { c.multiplier = v->toFloat(); }),
        M::property("offset", [](mvInstrumentCtrl& c) { return makeVFloat(c.offset); },
                    [](mvInstrumentCtrl& c, mvVariant* v) { c.offset = v->toFloat(); }),
    });
    return table;
}

float mvInstrumentCtrl::shownValue() const {
    mvVariant* arg = getArg(0);
    if (!arg) return offset;
    const float value = arg->toFloat();
    arg->release();
    return value * multiplier + offset;
}

// The argument may be a macro whose script deletes the control: each draw holds it.
bool mvPointerCtrl::prepareDraw() {
    if (!isVisible()) return true;
    const mvHeldModule self(this);
    const float angle = shownValue();
    const mvVector3 centre(absLeft + 0.5f * width, absTop + 0.5f * height, 0);
    setMatrix(mvMatrix(-centre) * mvMatrix(angle, mvVector3(0, 0, 1)) * mvMatrix(centre));
    // Deleted meanwhile: not drawn (the hold keeps it alive only until this returns).
    return !isDestroyed();
}

bool mvGaugeCtrl::prepareDraw() {
    if (!isVisible()) return true;
    const mvHeldModule self(this);
    width = shownValue();
    updateLayout();
    return !isDestroyed();
}
