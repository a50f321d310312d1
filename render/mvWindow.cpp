// The application window base: script members and the choice of the input target.
#include "render/mvWindow.h"

#include <algorithm>

#include "render/mvVideo.h"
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

const mvMembers<mvWindow>& mvWindow::members() {
    using M = mvMember<mvWindow>;
    static const mvMembers<mvWindow> table(&mvModule::members(), {
        M::get("fps", [](mvWindow& w) { return makeVFloatPtr(&w.fps, &w); }),
        M::get("avgFps", [](mvWindow& w) { return makeVFloatPtr(&w.avgFps, &w); }),
        M::get("frameTime", [](mvWindow& w) { return makeVFloatPtr(&w.frameTime, &w); }),
        M::property("width", [](mvWindow& w) { return makeVIntPtr(&w.width, &w); },
                    [](mvWindow& w, mvVariant* v) { w.setWidth(v->toInt()); }),
        M::property("height", [](mvWindow& w) { return makeVIntPtr(&w.height, &w); },
                    [](mvWindow& w, mvVariant* v) { w.setHeight(v->toInt()); }),
        M::property("title", [](mvWindow& w) { return makeVStringPtr(&w.title, &w); },
                    [](mvWindow& w, mvVariant* v) { w.setTitle(v->toText()); }),
        M::get("mode", [](mvWindow& w) { return makeVStringPtr(&w.mode, &w); }),
        M::get("version", [](mvWindow& w) { return makeVStringPtr(&w.version, &w); }),
        M::get("video", [](mvWindow& w) { return makeVObject(w.videoDevice()); }),
        M::property("inputTarget", [](mvWindow& w) { return makeVObject(dynamic_cast<mvModule*>(w.inputTarget())); },
                    [](mvWindow& w, mvVariant* v) { w.selectInputTarget(inputObjectFrom(v)); }),
        M::method("addInputTarget", 1, [](mvWindow& w, const mvArgList& args) -> mvVariant* {
            w.addInputTarget(inputObjectFrom(args[0]), 0);
            return nullptr;
        }),
        M::method("addInputTarget", 2, [](mvWindow& w, const mvArgList& args) -> mvVariant* {
            w.addInputTarget(inputObjectFrom(args[0]), args[1]->toInt());
            return nullptr;
        }),
        M::method("removeInputTarget", 1, [](mvWindow& w, const mvArgList& args) -> mvVariant* {
            w.removeInputTarget(inputObjectFrom(args[0]));
            return nullptr;
        }),
        M::property("waitMessages", [](mvWindow& w) { return makeVBool(w.waitMessages != 0); },
                    [](mvWindow& w, mvVariant* v) { w.setWaitMessages(v->toBool()); }),
        M::property("mouseCapture", [](mvWindow& w) { return makeVBool(w.mouseCapture != 0); },
                    [](mvWindow& w, mvVariant* v) { w.setMouseCapture(v->toBool()); }),
        M::get("update", [](mvWindow& w) -> mvVariant* {
            w.redraw();
            return nullptr;
        }),
        M::property("background", [](mvWindow& w) { return makeVInt(static_cast<int32_t>(w.background.toU32())); },
                    [](mvWindow& w, mvVariant* v) { w.background = mvColor(static_cast<uint32_t>(v->toInt())); }),
        M::setter("key", [](mvWindow& w, mvVariant* v) { w.key = v->toInt(); }),
    });
    return table;
}

mvInputObject* mvWindow::inputObjectFrom(const mvVariant* value) {
    if (value == nullptr) return nullptr;
    auto* module = dynamic_cast<mvModule*>(mvHandleRegistry::findObject(value->toInt()));
    return dynamic_cast<mvInputObject*>(module);
}

// ---- Window state ----

mvWindow::mvWindow(mvModule* owner) : mvModule(owner) {}

void mvWindow::setVideoDevice(mvVideo* device) {
    m_videoDevice = mvWeak<mvVideo>(device);
}

mvVideo* mvWindow::videoDevice() const {
    return m_videoDevice.get();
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
