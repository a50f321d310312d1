/*
 * Registers the creators that make server and client modules by their names.
 */
#include "net/mvNetCreators.h"

#include "engine/mvCreationBuiltins.h"
#include "net/mvClient.h"
#include "net/mvServer.h"

void registerNetCreators() {
    setModuleCreator("new_server", createModule<mvServer>);
    setModuleCreator("new_client", createModule<mvClient>);
}
