// The object-creation builtins.
#include "engine/mvCreationBuiltins.h"

#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "engine/mvMain.h"
#include "engine/mvModule.h"
#include "script/mvBlock.h"
#include "script/mvBuiltins.h"
#include "script/mvScript.h"
#include "script/mvValueFactory.h"
#include "script/mvVObject.h"
#include "script/mvWeak.h"

namespace {

// The creators of classes below the script layer are known here; setModuleCreator fills in
// the others.
mvCreationBuiltin creationBuiltins[] = {
    {"new_module", createModule<mvModule>, mvOwnerRule::ArgumentOrRoot},
    {"new_window", nullptr, mvOwnerRule::Window},
    {"new_viewport", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_sky", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_sun", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_control", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_textControl", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_editControl", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_desktop", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_graphControl", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_tracerControl", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_pointerControl", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_gaugeControl", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_object", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_rotatingObject", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_physicObject", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_physicWing", nullptr, mvOwnerRule::Required},
    {"new_physicRope", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_straightRope", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_physicEngine", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_rocketEngine", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_physicPropeller", nullptr, mvOwnerRule::Required},
    {"new_staticObject", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_physics", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_balloon", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_vehicle", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_tyre", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_car", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_airplane", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_player", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_flyingCamera", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_floatingCamera", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_fixedCamera", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_server", nullptr, mvOwnerRule::ArgumentOrRoot, true},
    {"new_client", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_replayServer", nullptr, mvOwnerRule::ArgumentOrRoot, true},
    {"new_weapon", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_bulletWeapon", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_sound", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_music", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_listener", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_particleEmitter", nullptr, mvOwnerRule::ArgumentOrRoot},
    {"new_emittingParticleEmitter", nullptr, mvOwnerRule::ArgumentOrRoot},
};

// The owner an argument names: its int form is the module's handle; 0 (or an object value
// that refers to nothing) is no owner. False when the value names something else: a number, an
// object that is not a module, or one that is gone.
bool ownerOf(mvBlock* caller, const char* name, mvVariant* arg, mvModule*& owner) {
    // The handle decides the path: 0 may mean "no owner", while another value has to lead to a
    // live module.
    int32_t handle = arg->toInt();
    owner = nullptr;
    if (handle == 0) {
        // A 0 also comes from an object value whose object is gone. That case falls through to the
        // error, so a script holding a stale owner does not quietly get a module without one.
        const auto* value = dynamic_cast<const mvVObject*>(arg);
        if (!value || !value->namesDeadObject()) return true;
    } else {
        // The type test matters as much as the lookup: a plain number that happens to equal a live
        // module's handle, say 17, finds the module but is still refused. On that path owner stays
        // set although the result is false, so callers must not use it then.
        owner = mvWeak<mvModule>::lookup(handle);
        if (owner && arg->typeId() == VT_OBJECT) return true;
    }
    reportScriptError(caller, std::string(name) + ": the owner is not a module");
    return false;
}

// The common body of the creation builtins. The checks run from cheap to costly and all come
// before create, so a refused call leaves no half-made module to clean up.
mvVariant* runCreation(const mvCreationBuiltin& builtin, mvBlock* caller, const mvArgList& args) {
    size_t ownerIndex = 0;
    if (builtin.rule == mvOwnerRule::Window) {
        // Any first argument other than 1 ends the call quietly, before the check for a missing
        // creator, so no message appears. Reading args[0] relies on the minimum of one argument
        // that creationSignature declares for this rule.
        if (args[0]->toInt() != 1) return nullptr;
        ownerIndex = 1;
    }
    if (!builtin.create) {
        mvMain::errorMsg(std::string(builtin.name) + " is not available in this build");
        return nullptr;
    }
    if (builtin.listens && refusedInNetworkGame(caller, builtin.name)) return nullptr;
    // The root is the default for a missing argument. An argument of 0 is different: ownerOf then
    // overwrites this with null and the module is made without an owner.
    mvModule* owner = mvMain::instance();
    if (args.size() > ownerIndex && !ownerOf(caller, builtin.name, args[ownerIndex], owner))
        return nullptr;
    // Checked on the owner, since the new module would sit one level below it. A null owner has no
    // depth and passes.
    if (owner && owner->depth() >= mvModule::DEPTH_LIMIT) {
        mvMain::errorMsg(mvModule::MSG_TOO_DEEP);
        return nullptr;
    }
    // The creator receives the owner but does not attach the module; that is a separate step,
    // after the module is held.
    mvModule* module = builtin.create(owner);
    // The owner's addChild may run handlers that delete the new module.
    const mvHeldModule held(module);
    module->attachToOwner();
    // A module made without an owner is the root's to destroy at shutdown, as a detached one is.
    if (!owner) mvMain::keepDetached(module);
    // The value is made while held is still in scope, so module can be passed on even when a
    // handler has deleted it during attachToOwner.
    return makeVObject(module);
}

// Registration takes a plain function without extra data, so each table row needs a function of
// its own; the index in the template argument tells runCreation which row it serves. The row is
// read at the time of the call, so a creator set after registration still takes effect.
template <size_t Index> mvVariant* creationBuiltin(mvBlock* caller, const mvArgList& args) {
    return runCreation(creationBuiltins[Index], caller, args);
}

// Expands to one registerBuiltin call per row. The fold over the comma operator runs from left to
// right, which keeps the registration order equal to the table order.
template <size_t... Index> void registerAll(std::index_sequence<Index...>) {
    (registerBuiltin(creationBuiltins[Index].name, creationBuiltin<Index>, 0,
                     creationSignature(creationBuiltins[Index].rule)),
     ...);
}

} // namespace

// A view of the table itself, not a copy, so later setModuleCreator calls show through it.
std::span<const mvCreationBuiltin> creationBuiltinList() { return creationBuiltins; }

// The argument minimum differs by rule: 0 when the root can stand in for the owner, 1 when the
// first argument is needed. runCreation has no branch for Required, so this minimum is what sets
// it apart from ArgumentOrRoot.
mvBuiltinSignature creationSignature(mvOwnerRule rule) {
    constexpr int32_t MANY = mvBuiltinSignature::MANY_ARGS;
    switch (rule) {
    case mvOwnerRule::ArgumentOrRoot:
        return {0, MANY, mvResultKind::Object,
                "The owner is the first argument, or the root (`MAIN`) without one; further arguments are ignored."};
    case mvOwnerRule::Required:
        return {1, MANY, mvResultKind::Object,
                "The owner is the first argument, required; further arguments are ignored."};
    case mvOwnerRule::Window:
        return {1, MANY, mvResultKind::Object,
                "The first argument must be `OPENGL` (else nothing is made); the owner is the second, or the root."};
    }
    return {};
}

// Matches the full script name, "new_" included, and case counts. A later call for the same name
// replaces the earlier creator, and null makes the builtin unavailable again.
bool setModuleCreator(const char* name, mvCreateFn create) {
    for (mvCreationBuiltin& builtin : creationBuiltins) {
        if (std::strcmp(builtin.name, name) == 0) {
            builtin.create = create;
            return true;
        }
    }
    return false;
}

// The index range comes from the size of the table, so a new row is registered without a change
// here.
void registerCreationBuiltins() {
    registerAll(std::make_index_sequence<std::size(creationBuiltins)>());
}
