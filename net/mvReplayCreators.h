// Registers the replays' creator: "new_replayServer".
#pragma once

void registerReplayCreators();
