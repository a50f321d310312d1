// Viewports and their script members.
#include "render/mvViewport.h"

#include "render/mvCamera.h"
#include "render/mvVideo.h"
#include "script/mvValueFactory.h"

// Keeps what a viewport shows and where, and gives scripts access to it. The camera and the module
// sit behind weak handles, so their getters give null once the object is deleted.
mvViewPort::mvViewPort(mvModule* owner) : mvModule(owner) {}

mvCamera* mvViewPort::camera() const {
    return m_camera.get();
}

void mvViewPort::setCamera(mvCamera* camera) {
    m_camera = mvWeak<mvCamera>(camera);
}

mvModule* mvViewPort::module() const {
    return m_module.get();
}

void mvViewPort::setModule(mvModule* module) {
    m_module = mvWeak<mvModule>(module);
}

const mvMembers<mvViewPort>& mvViewPort::members() {
    using M = mvMember<mvViewPort>;
    static const mvMembers<mvViewPort> table(&mvModule::members(), {
        M::property("camera", [](mvViewPort& p) { return makeVObject(p.camera()); },
                    [](mvViewPort& p, mvVariant* v) {
                        p.setCamera(objectFromValueAs<mvCamera>(v));
                        // The flag is raised on each script write, even of null or the camera
                        // already set; setCamera alone leaves it untouched.
                        p.cameraChanged = 1;
                    }),
        M::property("is2D", [](mvViewPort& p) { return makeVBool(p.is2D); },
                    [](mvViewPort& p, mvVariant* v) { p.is2D = v->toBool(); }),
        M::property("module", [](mvViewPort& p) { return makeVObject(p.module()); },
                    [](mvViewPort& p, mvVariant* v) { p.setModule(objectFromValueAs<mvModule>(v)); }),
        M::method("setSize", 4, [](mvViewPort& p, const mvArgList& args) -> mvVariant* {
            // Pixels from the lower left: setSize(0, 240, 640, 240) covers the upper half of a 640
            // by 480 window.
            p.x = floatArg(args, 0);
            p.y = floatArg(args, 1);
            p.width = floatArg(args, 2);
            p.height = floatArg(args, 3);
            return nullptr;
        }),
        M::method("sendToBack", 0, [](mvViewPort& p, const mvArgList&) -> mvVariant* {
            // The stacking order belongs to the device, so the call does nothing when the owner is
            // not an mvVideo.
            if (auto* device = dynamic_cast<mvVideo*>(p.owner())) device->sendViewportToBack(&p);
            return nullptr;
        }),
        M::method("bringToFront", 0, [](mvViewPort& p, const mvArgList&) -> mvVariant* {
            if (auto* device = dynamic_cast<mvVideo*>(p.owner())) device->bringViewportToFront(&p);
            return nullptr;
        }),
    });
    return table;
}
