#include "items/mvEffectCreators.h"

#include "engine/mvCreationBuiltins.h"
#include "engine/mvEngineBuiltins.h"
#include "items/mvColorMap.h"
#include "items/mvEmittingParticleEmitter.h"
#include "items/mvSky.h"
#include "items/mvSun.h"
#include "script/mvBlock.h"
#include "script/mvFileName.h"
#include "script/mvScript.h"
#include "script/mvValueFactory.h"

namespace {

// colormap(path, width, height): a colour map under the root. A size of too many bytes is
// reported and makes a map without an image. Refused in network game scripts, as "get" hands
// the file's bytes back to the script.
mvVariant* builtinColormap(mvBlock* caller, const mvArgList& args) {
    if (refusedInNetworkGame(caller, "colormap")) return nullptr;
    const std::optional<std::string> path = fileNameOf(caller, *args[0], "colormap");
    if (!path) return nullptr;
    const int32_t width = args[1]->toInt();
    const int32_t height = args[2]->toInt();
    if (mvColorMap::imageBytes(width, height) < 0)
        reportScriptError(caller,
                          "Colour map too large (limit is " + std::to_string(mvColorMap::MAX_BYTES) + " bytes)");
    mvColorMap* map = createColorMap(*path, width, height);
    map->attachToOwner();
    return makeVObject(map);
}

} // namespace

void registerEffectCreators() {
    setModuleCreator("new_sky", createModule<mvSky>);
    setModuleCreator("new_sun", createModule<mvSun>);
    setModuleCreator("new_particleEmitter", createModule<mvParticleEmitter>);
    setModuleCreator("new_emittingParticleEmitter", createModule<mvEmittingParticleEmitter>);
    setSubsystemBuiltin("colormap", builtinColormap);
}
