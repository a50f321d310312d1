/*
 * Binds script-facing names to the physics classes, so that calling a creation builtin runs
 * createModule for the class paired with it. registerPhysicsCreators does all the binding in one
 * pass.
 */
#include "physics/mvPhysicsCreators.h"

#include "engine/mvCreationBuiltins.h"
#include "engine/mvEngineBuiltins.h"
#include "physics/mvBalloon.h"
#include "physics/mvPhysContainer.h"
#include "physics/mvPhysObj.h"
#include "physics/mvPhysics.h"
#include "physics/mvRope.h"
#include "physics/mvStaticObj.h"
#include "physics/mvWing.h"
#include "script/mvValueFactory.h"
#include "script/mvWeak.h"

namespace {

// makePhysContainer(object): the rigid body made around the object, or null.
mvVariant* builtinMakePhysContainer(mvBlock*, const mvArgList& args) {
    mvModule* body = makePhysContainer(mvWeak<mvModule>::fromValue(args[0]).get());
    return body ? makeVObject(body) : nullptr;
}

} // namespace

void registerPhysicsCreators() {
    // The string, not the class name, is what callers depend on: new_physicWing makes an mvWing,
    // so renaming a class must leave its string alone.
    setModuleCreator("new_physics", createModule<mvPhysics>);
    setModuleCreator("new_physicObject", createModule<mvPhysObj>);
    setModuleCreator("new_staticObject", createModule<mvStaticObj>);
    setModuleCreator("new_physicWing", createModule<mvWing>);
    setModuleCreator("new_balloon", createModule<mvBalloon>);
    setModuleCreator("new_physicRope", createModule<mvPhysRope>);
    setModuleCreator("new_straightRope", createModule<mvStraightRope>);
    // Bound apart from the creators because it works on an object passed in.
    setSubsystemBuiltin("makePhysContainer", builtinMakePhysContainer);
}
