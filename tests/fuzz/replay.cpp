// Fuzzes the replay file reader: any bytes load as a store of records, without reading past the
// file or allocating more than it holds, and play back to the end.
#include <cstddef>
#include <cstdint>

#include "core/mvMemoryFile.h"
#include "net/mvReplayStore.h"
#include "platform/mvSystem.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setHeadless(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mvMemoryFile file(data, size);
    mvReplayStore store;
    store.load(file);
    size_t held = 0;
    for (const mvReplayRecord& record : store.records()) held += record.data.size() + 16;  // a record without data takes 16 bytes
    if (held > size || file.position() > file.size()) __builtin_trap();
    // Play everything: a record is handed out once, in order, whatever its time.
    store.startPlayback(store.path());
    size_t handed = 0;
    float clock = 0;
    while (store.peek()) {
        if (const mvReplayRecord* record = store.nextDue(clock)) {
            (void)record;
            ++handed;
        } else {
            clock = store.peek()->time;
        }
        if (handed > store.records().size()) __builtin_trap();
    }
    return 0;
}
