/*
 * Lets scripts create an mvObject through the "new_object" module creator.
 */
#include "scene/mvSceneCreators.h"

#include "engine/mvCreationBuiltins.h"
#include "scene/mvObject.h"

void registerSceneCreators() {
    setModuleCreator("new_object", createModule<mvObject>);
}
