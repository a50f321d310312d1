// A rectangle of the window that shows one module tree, through a camera or in 2D.
#pragma once

#include <cstdint>

#include "engine/mvModule.h"
#include "script/mvWeak.h"

class mvCamera;

class mvViewPort : public mvModule {
public:
    explicit mvViewPort(mvModule* owner);
    const char* className() const override { return "mvViewPort"; }

    static const mvMembers<mvViewPort>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Camera and module are held by handle: deleting either leaves null here, not a dangling
    // pointer.
    mvCamera* camera() const;
    void setCamera(mvCamera* camera);
    mvModule* module() const;
    void setModule(mvModule* module);

    // Window pixels, origin at the lower left, as GL takes them.
    float x = 0, y = 0, width = 640, height = 480;
    // Samples a full-viewport quad covers; 0 until the first 3D pass measures it. Reset when
    // the viewport joins a device.
    float occlusionReference = 0;
    uint8_t is2D = 0;
    // Set when a script writes "camera"; never cleared.
    uint8_t cameraChanged = 0;

private:
    mvWeak<mvCamera> m_camera;
    mvWeak<mvModule> m_module;
};
