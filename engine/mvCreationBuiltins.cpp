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
#include "script/mvValueFactory.h"
#include "script/mvVObject.h"
#include "script/mvWeak.h"

namespace {

// Where the new module goes.
enum class OwnerRule {
    ArgumentOrRoot, // the first argument, or the root without one
    Required,       // the first argument; none creates nothing
    Window,         // the first argument must be 1 (OPENGL); the owner is the second or the root
};

struct CreationBuiltin {
    const char* name;
    mvCreateFn create; // null: the class's subsystem is not in this build
    OwnerRule rule;
};

// The creators of classes below the script layer are known here; setModuleCreator fills in
// the others.
CreationBuiltin creationBuiltins[] = {
    {"new_module", createModule<mvModule>, OwnerRule::ArgumentOrRoot},
    {"new_window", nullptr, OwnerRule::Window},
    {"new_viewport", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_sky", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_sun", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_control", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_textControl", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_editControl", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_desktop", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_graphControl", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_tracerControl", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_pointerControl", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_gaugeControl", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_object", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_rotatingObject", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_physicObject", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_physicWing", nullptr, OwnerRule::Required},
    {"new_physicRope", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_straightRope", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_physicEngine", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_rocketEngine", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_physicPropeller", nullptr, OwnerRule::Required},
    {"new_staticObject", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_physics", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_balloon", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_vehicle", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_tyre", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_car", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_airplane", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_player", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_flyingCamera", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_floatingCamera", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_fixedCamera", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_server", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_client", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_replayServer", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_weapon", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_bulletWeapon", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_sound", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_music", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_listener", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_particleEmitter", nullptr, OwnerRule::ArgumentOrRoot},
    {"new_emittingParticleEmitter", nullptr, OwnerRule::ArgumentOrRoot},
};

// The owner an argument names: its int form is the module's handle; 0 (or an object value
// that refers to nothing) is no owner. False when the value names something else: a number, an
// object that is not a module, or one that is gone.
bool ownerOf(mvBlock* caller, const char* name, mvVariant* arg, mvModule*& owner) {
    int32_t handle = arg->toInt();
    owner = nullptr;
    if (handle == 0) {
        const auto* value = dynamic_cast<const mvVObject*>(arg);
        if (!value || !value->namesDeadObject()) return true;
    } else {
        owner = mvWeak<mvModule>::lookup(handle);
        if (owner && arg->typeId() == VT_OBJECT) return true;
    }
    reportScriptError(caller, std::string(name) + ": the owner is not a module");
    return false;
}

mvVariant* runCreation(const CreationBuiltin& builtin, mvBlock* caller, const mvArgList& args) {
    size_t ownerIndex = 0;
    if (builtin.rule == OwnerRule::Window) {
        if (args.empty() || args[0]->toInt() != 1) return nullptr;
        ownerIndex = 1;
    }
    if (builtin.rule == OwnerRule::Required && args.empty()) return nullptr;
    if (!builtin.create) {
        mvMain::errorMsg(std::string(builtin.name) + " is not available in this build");
        return nullptr;
    }
    mvModule* owner = mvMain::instance();
    if (args.size() > ownerIndex && !ownerOf(caller, builtin.name, args[ownerIndex], owner))
        return nullptr;
    if (owner && owner->depth() >= mvModule::DEPTH_LIMIT) {
        mvMain::errorMsg(mvModule::MSG_TOO_DEEP);
        return nullptr;
    }
    mvModule* module = builtin.create(owner);
    // The owner's addChild may run handlers that delete the new module.
    const mvHeldModule held(module);
    module->attachToOwner();
    return makeVObject(module);
}

template <size_t Index> mvVariant* creationBuiltin(mvBlock* caller, const mvArgList& args) {
    return runCreation(creationBuiltins[Index], caller, args);
}

template <size_t... Index> void registerAll(std::index_sequence<Index...>) {
    (registerBuiltin(creationBuiltins[Index].name, creationBuiltin<Index>, 0), ...);
}

} // namespace

bool setModuleCreator(const char* name, mvCreateFn create) {
    for (CreationBuiltin& builtin : creationBuiltins) {
        if (std::strcmp(builtin.name, name) == 0) {
            builtin.create = create;
            return true;
        }
    }
    return false;
}

void registerCreationBuiltins() {
    registerAll(std::make_index_sequence<std::size(creationBuiltins)>());
}
