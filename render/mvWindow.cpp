// The application window base: script members and the choice of the input target.
#include "render/mvWindow.h"

#include <algorithm>

#include "script/mvHandleRegistry.h"
#include "script/mvValueFactory.h"

mvInputTargetRef::mvInputTargetRef(mvInputObject* target) : m_target(target) {
    if (const auto* object = dynamic_cast<const mvScriptObject*>(target)) {
        m_handle = mvHandleRegistry::handleOf(object);
    }
}

mvInputObject* mvInputTargetRef::get() const {
    if (m_handle != 0 && mvHandleRegistry::findObject(m_handle) == nullptr) {
        return nullptr;
    }
    return m_target;
}

// ---- Script members ----

// A member matches when argCount is ANY_ARGS or the call brings exactly argCount values.
struct mvWindow::Method {
    static constexpr int32_t ANY_ARGS = -1;
    const char* name;
    int32_t argCount;
    mvVariant* (*call)(mvWindow& window, const mvArgList& args);
};

struct mvWindow::Property {
    const char* name;
    void (*set)(mvWindow& window, mvVariant* value);
};

const mvWindow::Method mvWindow::methods[] = {
    {"fps", Method::ANY_ARGS, [](mvWindow& w, const mvArgList&) { return makeVFloatPtr(&w.fps, &w); }},
    {"avgFps", Method::ANY_ARGS, [](mvWindow& w, const mvArgList&) { return makeVFloatPtr(&w.avgFps, &w); }},
    {"frameTime", Method::ANY_ARGS, [](mvWindow& w, const mvArgList&) { return makeVFloatPtr(&w.frameTime, &w); }},
    {"width", Method::ANY_ARGS, [](mvWindow& w, const mvArgList&) { return makeVIntPtr(&w.width, &w); }},
    {"height", Method::ANY_ARGS, [](mvWindow& w, const mvArgList&) { return makeVIntPtr(&w.height, &w); }},
    {"title", Method::ANY_ARGS, [](mvWindow& w, const mvArgList&) { return makeVStringPtr(&w.title, &w); }},
    {"mode", Method::ANY_ARGS, [](mvWindow& w, const mvArgList&) { return makeVStringPtr(&w.mode, &w); }},
    {"version", Method::ANY_ARGS, [](mvWindow& w, const mvArgList&) { return makeVStringPtr(&w.version, &w); }},
    {"video", Method::ANY_ARGS, [](mvWindow& w, const mvArgList&) { return makeVObject(w.videoDevice()); }},
    {"inputTarget", Method::ANY_ARGS, [](mvWindow& w, const mvArgList&) {
         return makeVObject(dynamic_cast<mvModule*>(w.inputTarget()));
     }},
    {"addInputTarget", 1, [](mvWindow& w, const mvArgList& args) -> mvVariant* {
         w.addInputTarget(inputObjectFrom(args[0]), 0);
         return nullptr;
     }},
    {"addInputTarget", 2, [](mvWindow& w, const mvArgList& args) -> mvVariant* {
         // The priority first: converting it may run script code, and the target is looked
         // up right before use.
         const int32_t priority = args[1]->toInt();
         w.addInputTarget(inputObjectFrom(args[0]), priority);
         return nullptr;
     }},
    {"removeInputTarget", 1, [](mvWindow& w, const mvArgList& args) -> mvVariant* {
         w.removeInputTarget(inputObjectFrom(args[0]));
         return nullptr;
     }},
    {"waitMessages", Method::ANY_ARGS, [](mvWindow& w, const mvArgList&) { return makeVBool(w.waitMessages != 0); }},
    {"mouseCapture", Method::ANY_ARGS, [](mvWindow& w, const mvArgList&) { return makeVBool(w.mouseCapture != 0); }},
    {"update", Method::ANY_ARGS, [](mvWindow& w, const mvArgList&) -> mvVariant* {
         w.redraw();
         return nullptr;
     }},
    {"background", Method::ANY_ARGS, [](mvWindow& w, const mvArgList&) {
         return makeVInt(static_cast<int32_t>(w.background.toU32()));
     }},
};

const mvWindow::Property mvWindow::properties[] = {
    {"width", [](mvWindow& w, mvVariant* v) { w.setWidth(v->toInt()); }},
    {"height", [](mvWindow& w, mvVariant* v) { w.setHeight(v->toInt()); }},
    {"title", [](mvWindow& w, mvVariant* v) { w.setTitle(v->toText()); }},
    {"inputTarget", [](mvWindow& w, mvVariant* v) { w.selectInputTarget(inputObjectFrom(v)); }},
    {"waitMessages", [](mvWindow& w, mvVariant* v) { w.setWaitMessages(v->toBool()); }},
    {"mouseCapture", [](mvWindow& w, mvVariant* v) { w.setMouseCapture(v->toBool()); }},
    {"background", [](mvWindow& w, mvVariant* v) { w.background = mvColor(static_cast<uint32_t>(v->toInt())); }},
    {"key", [](mvWindow& w, mvVariant* v) { w.key = v->toInt(); }},
};

mvVariant* mvWindow::callMethod(const std::string& name, mvBlock* caller, const mvArgList& args) {
    for (const Method& method : methods) {
        if (name != method.name) continue;
        if (method.argCount != Method::ANY_ARGS && size_t(method.argCount) != args.size()) continue;
        return method.call(*this, args);
    }
    return mvModule::callMethod(name, caller, args);
}

void mvWindow::setProperty(const std::string& name, mvVariant* value) {
    for (const Property& property : properties) {
        if (name == property.name) {
            if (value) property.set(*this, value);
            return;
        }
    }
    mvModule::setProperty(name, value);
}

mvInputObject* mvWindow::inputObjectFrom(const mvVariant* value) {
    if (value == nullptr) return nullptr;
    auto* module = dynamic_cast<mvModule*>(mvHandleRegistry::findObject(value->toInt()));
    return dynamic_cast<mvInputObject*>(module);
}

// ---- Window state ----

mvWindow::mvWindow(mvModule* owner) : mvModule(owner) {}

void mvWindow::setVideoDevice(mvScriptObject* device) {
    m_videoHandle = mvHandleRegistry::handleOf(device);
}

mvScriptObject* mvWindow::videoDevice() const {
    return mvHandleRegistry::findObject(m_videoHandle);
}

void mvWindow::redraw() {}

void mvWindow::setWidth(int32_t newWidth) {
    width = newWidth;
}

void mvWindow::setHeight(int32_t newHeight) {
    height = newHeight;
}

void mvWindow::setSize(int32_t newWidth, int32_t newHeight) {
    width = newWidth;
    height = newHeight;
}

void mvWindow::setTitle(const std::string& newTitle) {
    title = newTitle;
}

void mvWindow::selectInputTarget(mvInputObject* candidate) {
    // Entries of deleted targets would act as null targets with their priority: drop them.
    std::erase_if(m_inputTargets, [](const InputTargetEntry& entry) { return entry.target.isDead(); });
    mvInputObject* choice = candidate;
    if (choice == nullptr) {
        int32_t best = 0;
        for (const InputTargetEntry& entry : m_inputTargets) {
            if (entry.priority >= best) {
                best = entry.priority;
                choice = entry.target.get();
            }
        }
    }
    mvInputObject* previous = m_inputTarget.get();
    if (choice == previous) return;
    if (previous) previous->setFocus(false);
    m_inputTarget = mvInputTargetRef(choice);
    if (choice) choice->setFocus(true);
}

void mvWindow::addInputTarget(mvInputObject* target, int32_t priority) {
    m_inputTargets.push_back({priority, mvInputTargetRef(target)});
    selectInputTarget(nullptr);
}

void mvWindow::removeInputTarget(mvInputObject* target) {
    const auto last = std::find_if(m_inputTargets.rbegin(), m_inputTargets.rend(),
                                   [target](const InputTargetEntry& entry) { return entry.target.get() == target; });
    if (last != m_inputTargets.rend()) {
        m_inputTargets.erase(std::next(last).base());
    }
    selectInputTarget(nullptr);
}

void mvWindow::setWaitMessages(bool wait) {
    waitMessages = wait ? 1 : 0;
}

void mvWindow::setMouseCapture(bool capture) {
    mouseCapture = capture ? 1 : 0;
}
