/*
 * Ties each creator name to the factory of one control class. The names do not always mirror the
 * classes: "new_textControl" makes an mvTextSelCtrl. A control class missing from this list gets
 * no creator name from here.
 */
#include "gui/mvGuiCreators.h"

#include "engine/mvCreationBuiltins.h"
#include "gui/mvControl.h"
#include "gui/mvDesktop.h"
#include "gui/mvEditCtrl.h"
#include "gui/mvGraphCtrl.h"
#include "gui/mvInstrumentCtrls.h"
#include "gui/mvTracerCtrl.h"

void registerGuiCreators() {
    setModuleCreator("new_control", createModule<mvControl>);
    setModuleCreator("new_desktop", createModule<mvDesktop>);
    setModuleCreator("new_graphControl", createModule<mvGraphCtrl>);
    setModuleCreator("new_tracerControl", createModule<mvTracerCtrl>);
    setModuleCreator("new_pointerControl", createModule<mvPointerCtrl>);
    setModuleCreator("new_gaugeControl", createModule<mvGaugeCtrl>);
    setModuleCreator("new_textControl", createModule<mvTextSelCtrl>);
    setModuleCreator("new_editControl", createModule<mvEditCtrl>);
}
