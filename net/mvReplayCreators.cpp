/*
 * Ties the name "new_replayServer" to the function that creates mvReplayServer modules.
 */
#include "net/mvReplayCreators.h"

#include "engine/mvCreationBuiltins.h"
#include "net/mvReplayServer.h"

void registerReplayCreators() {
    setModuleCreator("new_replayServer", createModule<mvReplayServer>);
}
