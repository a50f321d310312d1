// mvTracerCtrl: pins a control to a point of the 3D scene. Each time the GUI is drawn it
// projects the target (a position in a target module's frame, or in world coordinates) through
// a 3D viewport's screen matrix and centres itself on it; optionally it turns to follow the
// target's up direction on the screen, shrinks with the camera distance, and fades between four
// distances. A target behind the camera is not drawn.
#pragma once

#include <array>

#include "gui/mvControl.h"
#include "script/mvWeak.h"

class mvViewPort;

class mvTracerCtrl : public mvControl {
public:
    explicit mvTracerCtrl(mvModule* owner) : mvControl(owner) {}
    const char* className() const override { return "mvTracerCtrl"; }
    static const mvMembers<mvTracerCtrl>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // All the tracer's work; false (not drawn, nothing changed) for a target behind the camera.
    bool prepareDraw() override;

    mvViewPort* targetViewport() const;
    mvModule* targetModule() const { return m_targetModule.get(); }
    // Null: none.
    void setTargetViewport(mvViewPort* viewport);
    void setTargetModule(mvModule* module) { m_targetModule = mvWeak<mvModule>(module); }
    void enableFade(float d0, float d1, float d2, float d3);

    mvVector3 targetPosition{0, 0, 0};
    mvVector3 targetUp{0, 1, 0};
    uint8_t rotate = 0;
    uint8_t fade = 0;
    uint8_t scale = 0;
    std::array<float, 4> fadeDistances{0, 100, 10000, 11000};

private:
    // The visibility at camera distance g: fading in from d0 to d1, out from d2 to d3.
    float fadeVisibility(float g) const;

    mvWeak<mvViewPort> m_targetViewport;
    mvWeak<mvModule> m_targetModule;
};
