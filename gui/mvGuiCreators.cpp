#include "gui/mvGuiCreators.h"

#include "engine/mvCreationBuiltins.h"
#include "gui/mvControl.h"
#include "gui/mvDesktop.h"

void registerGuiCreators() {
    setModuleCreator("new_control", createModule<mvControl>);
    setModuleCreator("new_desktop", createModule<mvDesktop>);
}
