// The root module and the engine's message channel.
#include "core/mvMain.h"

#include <exception>

#include "script/mvHandleRegistry.h"
#include "script/mvValueFactory.h"

namespace {

// Holds the program's root module, its message channel to scripts and the guarded top-level
// update. The constructor registers the instance in this one pointer, which the static functions
// read; without a root, messages are dropped and no module counts as protected. A standard
// exception that escapes the tree's update is reported as an error message, after which every
// further update returns false.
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
}

mvMain::~mvMain() {
    // A root created later has taken over the pointer, and destroying the older one must not
    // unregister it.
    if (root == this) root = nullptr;
}

mvMain* mvMain::instance() {
    return root;
}

void mvMain::infoMsg(const std::string& text) {
    fireMessage("infoMsg", text);
}

void mvMain::errorMsg(const std::string& text) {
    fireMessage("errorMsg", text);
}

bool mvMain::isProtected(const mvModule* module) {
    if (!root || !module) return false;
    // Without the zero test, a module whose handle is 0 would match while no scripting module is
    // set.
    return module == root || (root->m_scriptingHandle != 0 && module->handle() == root->m_scriptingHandle);
}

void mvMain::setScriptingModule(mvModule* scripting) {
    // Kept as a handle: once the module is gone, nothing else can pass for it.
    m_scriptingHandle = mvHandleRegistry::handleOf(scripting);
}

mvModule* mvMain::scriptingModule() const {
    return dynamic_cast<mvModule*>(mvHandleRegistry::findObject(m_scriptingHandle));
}

const char* mvMain::className() const {
    return "mvMain";
}

mvVariant* mvMain::callMethod(const std::string& name, mvBlock* caller, const mvArgList& args) {
    if (name == "test") return makeVStringPtr(&m_test, this);
    if (name == "move") {
        // A nested update would also clear m_updating on its way out, while the outer one is still
        // running.
        if (m_updating) {
            errorMsg(MSG_MOVE_IN_UPDATE);
            return makeVBool(false);
        }
        return makeVBool(update(0.001f));
    }
    if (name == "fpsLimit") return makeVFloat(m_minFrameTime > 0 ? 1.0f / m_minFrameTime : 0.0f);
    if (name == "clear") {
        // Scripts clear the tree around the scripting module, which runs them.
        clearChildren(scriptingModule());
        return nullptr;
    }
    return mvModule::callMethod(name, caller, args);
}

void mvMain::setProperty(const std::string& name, mvVariant* value) {
    if (value && name == "test") {
        m_test = value->toText();
    } else if (value && name == "fpsLimit") {
        const float limit = value->toFloat();
        // Stored as seconds per frame: a limit of 50 becomes 0.02, which the getter turns back
        // into 50. Zero, negative and NaN limits all store 0, meaning no limit.
        m_minFrameTime = limit > 0 ? 1.0f / limit : 0.0f;
    } else {
        mvModule::setProperty(name, value);
    }
}

bool mvMain::update(float dt) {
    if (m_fatalError) return false;
    m_updating = true;
    try {
        const bool result = mvModule::update(dt);
        m_updating = false;
        return result;
    } catch (const std::exception& error) {
        // Reset before reporting, since the errorMsg handler may run script code that asks for the
        // state.
        m_updating = false;
        m_fatalError = true;
        // A handler that throws again while the error is reported cannot stop the shutdown.
        try {
            errorMsg(error.what());
        } catch (const std::exception&) {
        }
        return false;
    }
}

mvVector3 mvMain::pointVelocity(const mvVector3&) {
    return mvVector3();
}
