// The root module and the engine's message channel.
#include "engine/mvMain.h"

#include <exception>

#include "core/mvErrorReport.h"
#include "platform/mvMemoryReserve.h"
#include "platform/mvSystem.h"
#include "script/mvBlock.h"
#include "script/mvValueFactory.h"

namespace {

mvMain* root = nullptr;

void fireMessage(const char* event, const std::string& text) {
    if (!root) return;
    mvVariant* argument = makeVString(text);
    const mvArgList args{argument};
    if (mvVariant* result = root->fireEvent(event, &args)) result->release();
    argument->release();
}

}  // namespace

mvMain::mvMain(int32_t argc, const char* const* argv) : mvModule(nullptr), m_argc(argc), m_argv(argv) {
    root = this;
    setErrorReporter(&mvMain::errorMsg);
    mvMessageHold::setSink([](bool error, const std::string& text) { error ? errorMsg(text) : infoMsg(text); });
}

mvMain::~mvMain() {
    if (root == this) root = nullptr;
}

mvMain* mvMain::instance() {
    return root;
}

void mvMain::infoMsg(const std::string& text) {
    if (mvMessageHold::keep(false, text)) return;
    fireMessage("infoMsg", text);
}

void mvMain::errorMsg(const std::string& text) {
    if (mvMessageHold::keep(true, text)) return;
    // Without a handler (a parse error in the start script, say) the error is not lost: it is
    // shown as unhandled script errors are (headless: standard error).
    if (!root || !root->hasEventHandler("errorMsg")) {
        showScriptError(text);
        return;
    }
    fireMessage("errorMsg", text);
}

bool mvMain::isProtected(const mvModule* module) {
    if (!root || !module) return false;
    return module == root || (root->m_scripting.handle() != 0 && module->handle() == root->m_scripting.handle());
}

void mvMain::setScriptingModule(mvModule* scripting) {
    // Kept as a handle: once the module is gone, nothing else can pass for it.
    m_scripting = mvWeak<mvModule>(scripting);
}

void mvMain::keepDetached(mvModule* module) {
    if (!root || module == root) return;
    // Entries of modules gone or back in a tree since are dropped, so scripts that detach
    // modules again and again do not grow the list.
    std::erase_if(root->m_detached, [module](const mvWeak<mvModule>& entry) {
        const mvModule* kept = entry.get();
        return !kept || kept == module || kept->owner();
    });
    root->m_detached.push_back(mvWeak<mvModule>(module));
}

void mvMain::destroy() {
    mvModule::destroy();
    // Each may run "delete" handlers that detach more modules: take them one at a time.
    while (!m_detached.empty()) {
        mvModule* module = m_detached.back().get();
        m_detached.pop_back();
        if (module && !module->owner() && !module->isDestroyed()) module->destroyAndRelease();
    }
}

mvModule* mvMain::scriptingModule() const {
    return m_scripting.get();
}

const char* mvMain::className() const {
    return "mvMain";
}

const mvMembers<mvMain>& mvMain::members() {
    using M = mvMember<mvMain>;
    static const mvMembers<mvMain> table(&mvModule::members(), {
        M::property("test", [](mvMain& r) { return makeVStringPtr(&r.m_test, &r); },
                    [](mvMain& r, mvVariant* v) { r.m_test = v->toText(); }),
        M::get("move", [](mvMain& r) {
            if (r.m_updating) {
                errorMsg(MSG_MOVE_IN_UPDATE);
                return makeVBool(false);
            }
            return makeVBool(r.update(0.001f));
        }).changing(),
        M::property("fpsLimit", [](mvMain& r) { return makeVFloat(r.m_minFrameTime > 0 ? 1.0f / r.m_minFrameTime : 0.0f); },
                    [](mvMain& r, mvVariant* v) {
                        const float limit = v->toFloat();
                        r.m_minFrameTime = limit > 0 ? 1.0f / limit : 0.0f;
                    }),
        // Whether nobody watches: print then writes to standard output instead of a box.
        M::get("headless", [](mvMain&) { return makeVBool(isHeadless()); }),
        // Scripts clear the tree around the scripting module, which runs them.
        M::get("clear", [](mvMain& r) -> mvVariant* {
            r.clearChildren(r.scriptingModule());
            return nullptr;
        }).changing(),
    });
    return table;
}

const mvEventTable& mvMain::declaredEvents() {
    static const mvEventTable table(&mvModule::declaredEvents(), {
        {"errorMsg", "text", "for every error of scripts and content; without a handler the text goes to standard error headless, to a message box otherwise."},
        {"infoMsg", "text", "for the engine's information messages."},
    });
    return table;
}

bool mvMain::update(float dt) {
    if (m_fatalError) return false;
    m_updating = true;
    try {
        const bool result = mvModule::update(dt);
        m_updating = false;
        return result;
    } catch (const std::exception& error) {
        m_updating = false;
        m_fatalError = true;
        const std::string text = reportedFailure(error);
        // A handler that throws again while the error is reported cannot stop the shutdown.
        try {
            errorMsg(text);
        } catch (const std::exception&) {
        }
        return false;
    }
}

mvVector3 mvMain::pointVelocity(const mvVector3&) {
    return mvVector3();
}
