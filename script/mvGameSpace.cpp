// A network game's own GLOBALS.
#include "script/mvGameSpace.h"

#include "script/mvVArray.h"

mvGameSpace::mvGameSpace() : m_globals(new mvVMutableArray()) {}

mvGameSpace::~mvGameSpace() {
    // Its elements may hold it in turn (a macro kept in GLOBALS that reads GLOBALS): emptied
    // first, such cycles go with it.
    m_globals->clear();
    m_globals->release();
}

mvVariant* mvGameSpace::findConstant(const std::string& name) const {
    return name == "GLOBALS" ? m_globals : nullptr;
}

std::shared_ptr<mvGameSpace> mvNetworkGameScope::spaceForNewScript() {
    if (s_game) return s_game->shared_from_this();
    return active() ? std::make_shared<mvGameSpace>() : nullptr;
}
