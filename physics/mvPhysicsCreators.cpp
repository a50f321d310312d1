#include "physics/mvPhysicsCreators.h"

#include "engine/mvCreationBuiltins.h"
#include "physics/mvPhysObj.h"
#include "physics/mvPhysics.h"
#include "physics/mvStaticObj.h"

void registerPhysicsCreators() {
    setModuleCreator("new_physics", createModule<mvPhysics>);
    setModuleCreator("new_physicObject", createModule<mvPhysObj>);
    setModuleCreator("new_staticObject", createModule<mvStaticObj>);
}
