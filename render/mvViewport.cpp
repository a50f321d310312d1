// Viewports and their script members.
#include "render/mvViewport.h"

#include "render/mvCamera.h"
#include "render/mvVideo.h"
#include "script/mvHandleRegistry.h"
#include "script/mvValueFactory.h"

namespace {

mvScriptObject* objectOf(const mvVariant* value) {
    return value ? mvHandleRegistry::findObject(value->toInt()) : nullptr;
}

} // namespace

mvViewPort::mvViewPort(mvModule* owner) : mvModule(owner) {}

mvCamera* mvViewPort::camera() const {
    return dynamic_cast<mvCamera*>(mvHandleRegistry::findObject(m_cameraHandle));
}

void mvViewPort::setCamera(mvCamera* camera) {
    m_cameraHandle = camera ? camera->handle() : 0;
}

mvModule* mvViewPort::module() const {
    return dynamic_cast<mvModule*>(mvHandleRegistry::findObject(m_moduleHandle));
}

void mvViewPort::setModule(mvModule* module) {
    m_moduleHandle = module ? module->handle() : 0;
}

mvVariant* mvViewPort::callMethod(const std::string& name, mvBlock* caller, const mvArgList& args) {
    if (name == "camera") return makeVObject(camera());
    if (name == "is2D") return makeVBool(is2D);
    if (name == "module") return makeVObject(module());
    if (name == "setSize" && args.size() == 4) {
        float* fields[4] = {&x, &y, &width, &height};
        for (size_t i = 0; i < 4; ++i) *fields[i] = args[i] ? args[i]->toFloat() : 0.0f;
        return nullptr;
    }
    if ((name == "sendToBack" || name == "bringToFront") && args.empty()) {
        if (auto* device = dynamic_cast<mvVideo*>(owner())) {
            if (name == "sendToBack") device->sendViewportToBack(this);
            else device->bringViewportToFront(this);
        }
        return nullptr;
    }
    return mvModule::callMethod(name, caller, args);
}

void mvViewPort::setProperty(const std::string& name, mvVariant* value) {
    if (name == "camera") {
        setCamera(dynamic_cast<mvCamera*>(objectOf(value)));
        cameraChanged = 1;
    } else if (name == "is2D") {
        is2D = value && value->toBool();
    } else if (name == "module") {
        setModule(dynamic_cast<mvModule*>(objectOf(value)));
    } else {
        mvModule::setProperty(name, value);
    }
}
