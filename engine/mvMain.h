// mvMain: the root of the module tree, one per run. It keeps the command line and the frame-rate
// limit, shields each frame's walk against exceptions of the standard family, and is the
// engine's message channel: infoMsg and errorMsg fire "infoMsg"/"errorMsg" on it for scripts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/mvMessageHold.h"
#include "engine/mvModule.h"
#include "script/mvWeak.h"

class mvMain : public mvModule {
public:
    // argv is borrowed; it must outlive the root.
    mvMain(int32_t argc, const char* const* argv);
    ~mvMain() override;

    // The root, or null when there is none.
    static mvMain* instance();
    // Fire "infoMsg"/"errorMsg" on the root with the text as the one argument; without a root
    // or a handler nothing happens.
    static void infoMsg(const std::string& text);
    static void errorMsg(const std::string& text);
    // The root and the scripting module are never deleted, moved or initialised by scripts.
    static bool isProtected(const mvModule* module);
    // A module that left the tree without being destroyed ("owner" set to 0): the root destroys
    // it at shutdown when it is still detached then.
    static void keepDetached(mvModule* module);

    const char* className() const override;
    static const mvMembers<mvMain>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    static const mvEventTable& declaredEvents();
    const mvEventTable* eventTable() const override { return &declaredEvents(); }
    // The child walk; an exception of the standard family is reported through "errorMsg" and
    // ends the run (false now and from then on, and fatalError() is set).
    bool update(float dt) override;
    // Destroys the tree, then the modules detached from it that are still detached.
    void destroy() override;
    // The root does not move.
    mvVector3 pointVelocity(const mvVector3& point) override;

    // The child that runs the scripts, which "clear" keeps and scripts cannot delete or move.
    void setScriptingModule(mvModule* scripting);
    // That child, found by its handle wherever it stands; null when there is none.
    mvModule* scriptingModule() const;

    int32_t argc() const { return m_argc; }
    const char* const* argv() const { return m_argv; }
    // Seconds per frame of the frame-rate limit; 0 means no limit.
    float minFrameTime() const { return m_minFrameTime; }
    // An exception ended the run: the program entry shuts down in order and exits with code 2.
    bool fatalError() const { return m_fatalError; }

    // "MAIN.move()" inside a running root update would walk the tree within its own walk.
    static constexpr const char* MSG_MOVE_IN_UPDATE = "MAIN.move() cannot run while the tree is updated!";

private:
    bool runUpdate(float dt);

    int32_t m_argc;
    const char* const* m_argv;
    std::string m_test;
    float m_minFrameTime = 0;
    mvWeak<mvModule> m_scripting;
    std::vector<mvWeak<mvModule>> m_detached;
    bool m_updating = false;
    bool m_fatalError = false;
};
