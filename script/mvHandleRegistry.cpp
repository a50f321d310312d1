// Handle registry: two hash maps, handle -> entry and address -> handle.
#include "script/mvHandleRegistry.h"

#include <cassert>
#include <limits>
#include <unordered_map>

namespace {

// Kept beside each address because a void pointer no longer tells its type; find compares it
// before a caller casts back.
enum class Kind : uint8_t { Object, Script, Function };

struct Entry {
    Kind kind;
    void* pointer;
};

// The maps mirror each other: add fills both and removePointer clears both, so neither keeps an
// entry the other lacks.
struct Registry {
    int32_t nextHandle = mvHandleRegistry::firstHandle;
    std::unordered_map<int32_t, Entry> byHandle;
    std::unordered_map<const void*, int32_t> byPointer;
};

// Never destroyed: objects that die during static destruction still find it.
Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

int32_t add(Kind kind, void* pointer) {
    assert(pointer);
    Registry& r = registry();
    assert(!r.byPointer.count(pointer));
    // Stopping here keeps the increment below from overflowing: the last handle given is
    // 2147483646, and a thing that gets 0 enters neither map.
    if (r.nextHandle == std::numeric_limits<int32_t>::max())
        return 0;
    const int32_t handle = r.nextHandle++;
    r.byHandle.emplace(handle, Entry{kind, pointer});
    r.byPointer.emplace(pointer, handle);
    return handle;
}

void* find(Kind kind, int32_t handle) {
    if (handle < mvHandleRegistry::firstHandle)
        return nullptr;
    const Registry& r = registry();
    auto it = r.byHandle.find(handle);
    // If 256 was given to a script, a lookup of 256 as a function ends here, so findFunction never
    // casts a script's address.
    if (it == r.byHandle.end() || it->second.kind != kind)
        return nullptr;
    return it->second.pointer;
}

void removePointer(const void* pointer) {
    Registry& r = registry();
    auto it = r.byPointer.find(pointer);
    // A thing that add answered with 0 has no entry to retire.
    if (it == r.byPointer.end())
        return;
    // This erase comes first because erasing from byPointer invalidates the iterator that supplies
    // the handle.
    r.byHandle.erase(it->second);
    r.byPointer.erase(it);
}

int32_t handleOfPointer(const void* pointer) {
    if (!pointer)
        return 0;
    const Registry& r = registry();
    auto it = r.byPointer.find(pointer);
    return it == r.byPointer.end() ? 0 : it->second;
}

} // namespace

int32_t mvHandleRegistry::addObject(mvScriptObject* object) { return add(Kind::Object, object); }
int32_t mvHandleRegistry::addScript(mvScript* script) { return add(Kind::Script, script); }

int32_t mvHandleRegistry::addFunction(mvFunction* function) {
    return add(Kind::Function, function);
}

mvScriptObject* mvHandleRegistry::findObject(int32_t handle) {
    return static_cast<mvScriptObject*>(find(Kind::Object, handle));
}

mvScript* mvHandleRegistry::findScript(int32_t handle) {
    return static_cast<mvScript*>(find(Kind::Script, handle));
}

mvFunction* mvHandleRegistry::findFunction(int32_t handle) {
    return static_cast<mvFunction*>(find(Kind::Function, handle));
}

// The pointer is only a key and is never dereferenced, so a destructor can pass it; afterwards a
// new object at the same address can register under a new handle.
void mvHandleRegistry::remove(const mvScriptObject* object) { removePointer(object); }
void mvHandleRegistry::remove(const mvScript* script) { removePointer(script); }
void mvHandleRegistry::remove(const mvFunction* function) { removePointer(function); }

int32_t mvHandleRegistry::handleOf(const mvScriptObject* object) { return handleOfPointer(object); }
int32_t mvHandleRegistry::handleOf(const mvScript* script) { return handleOfPointer(script); }

int32_t mvHandleRegistry::handleOf(const mvFunction* function) {
    return handleOfPointer(function);
}
