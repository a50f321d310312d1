// The scripting module: starts the language, runs the start script and keeps the scripts that
// `load` reads for the whole run, keyed by file name in load order. Unload requests made during
// a frame are carried out in its update.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/mvModule.h"

class mvScript;

class mvScripting : public mvModule {
public:
    // The program entry passes the root; the caller calls attachToOwner.
    explicit mvScripting(mvModule* owner);
    // Deletes the scripts still loaded, then shuts the language down (its leak report).
    ~mvScripting() override;

    const char* className() const override { return "mvScripting"; }
    bool init() override;
    bool update(float dt) override;
    void destroy() override;

    mvScript* findScript(const std::string& name) const;
    // Loads, keeps and runs a script file; null (nothing runs) when the name is loaded already
    // or the module is shutting down (a destructor block that loads could otherwise go on
    // loading for ever).
    mvVariant* loadScript(const std::string& name);
    void unloadNow(const std::string& name);
    // Unloads at once when instant or shutting down, else at the next update.
    void requestUnload(const std::string& name, bool instant);

    // Deletes a script, or keeps it until its running code has returned.
    void disposeScript(mvScript* script);

    // The start script: the name after the first "-i" among all arguments but the last, as the
    // key of the game folder it names ("./init.script" and an absolute path into the working
    // directory give "init.script").
    static std::string startScriptName(int argc, const char* const* argv);

private:
    void deleteRetiredScripts();
    // Deletes a script whose code is not running; its destructor block runs in full.
    static void deleteScript(mvScript* script);

    std::map<std::string, mvScript*> scripts;
    std::vector<mvScript*> loadOrder;
    std::vector<std::string> pendingUnloads;
    // Unloaded while running: deleted once their code has returned.
    std::vector<mvScript*> retired;
    bool shuttingDown = false;
};

// Creates a script owned by the scripting module with the text of a data file: no file (it is
// reported missing) gives an empty script. found, when given, tells whether the file was there.
mvScript* createScriptFromFile(mvScripting* owner, const std::string& name, bool* found = nullptr);
