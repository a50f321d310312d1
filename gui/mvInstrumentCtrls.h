// The instruments driven by argument 0 of the control, mapped as offset + multiplier x value and
// read anew each time they are drawn: the pointer turns its background and border about its
// centre by that angle (radians, counter-clockwise on the screen), the gauge takes it as its
// width (negative widths extend to the left of the left edge).
#pragma once

#include "gui/mvControl.h"

// The mapping both instruments share.
class mvInstrumentCtrl : public mvControl {
public:
    explicit mvInstrumentCtrl(mvModule* owner) : mvControl(owner) {}
    const char* className() const override { return "mvInstrumentCtrl"; }
    static const mvMembers<mvInstrumentCtrl>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // offset without argument 0, else its float value x multiplier + offset.
    float shownValue() const;

    float multiplier = 1;
    float offset = 0;
};

class mvPointerCtrl : public mvInstrumentCtrl {
public:
    explicit mvPointerCtrl(mvModule* owner) : mvInstrumentCtrl(owner) {}
    const char* className() const override { return "mvPointerCtrl"; }
    // While visible: the module matrix turns the control about its centre by the shown value.
    bool prepareDraw() override;
};

class mvGaugeCtrl : public mvInstrumentCtrl {
public:
    explicit mvGaugeCtrl(mvModule* owner) : mvInstrumentCtrl(owner) {}
    const char* className() const override { return "mvGaugeCtrl"; }
    // While visible: the shown value becomes the width, and the control is laid out again.
    bool prepareDraw() override;
};
