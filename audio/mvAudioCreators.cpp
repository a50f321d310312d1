/*
 * Ties audio to the engine by name: creators build the sound modules for scripts, a builtin opens
 * the device on request and a shutdown step closes it. Registering opens no device, so audio stays
 * off until enable_sounds is called.
 */
#include "audio/mvAudioCreators.h"

#include "audio/mvAudioDevice.h"
#include "audio/mvListener.h"
#include "audio/mvMusic.h"
#include "audio/mvSound.h"
#include "engine/mvCreationBuiltins.h"
#include "engine/mvEngineBuiltins.h"
#include "engine/mvProgram.h"

namespace {

// Any arguments, ignored; no value.
mvVariant* builtinEnableSounds(mvBlock*, const mvArgList&) {
    startAudioDevice();
    return nullptr;
}

} // namespace

void registerAudio() {
    setModuleCreator("new_sound", createModule<mvSound>);
    setModuleCreator("new_music", createModule<mvMusic>);
    setModuleCreator("new_listener", createModule<mvListener>);
    setSubsystemBuiltin("enable_sounds", builtinEnableSounds);
    addProgramShutdownStep(shutdownAudioDevice);
}
