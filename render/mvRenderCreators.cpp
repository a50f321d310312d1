/*
 * Binds five creation names, one for the window, one for the viewport and three for cameras, to
 * the createModule instances of their classes, in a single call.
 */
#include "render/mvRenderCreators.h"

#include "engine/mvCreationBuiltins.h"
#include "render/mvChaseCamera.h"
#include "render/mvFlyingCamera.h"
#include "render/mvViewport.h"
#include "render/mvWindow_OGL.h"

void registerRenderCreators() {
    setModuleCreator("new_window", createModule<mvWindow_OGL>);
    setModuleCreator("new_viewport", createModule<mvViewPort>);
    setModuleCreator("new_flyingCamera", createModule<mvFlyingCamera>);
    setModuleCreator("new_floatingCamera", createModule<mvFloatingCamera>);
    setModuleCreator("new_fixedCamera", createModule<mvFixedCamera>);
}
