// Object identity on 64-bit: live script objects, loaded scripts and script functions get
// 32-bit handles that start above 255 and are never reused; 0 means none. Values and other code
// that name one of them keep the handle and resolve it at each use, so a stale or forged number
// resolves to null and never reaches memory.
#pragma once

#include <cstdint>

class mvFunction;
class mvScript;
class mvScriptObject;

class mvHandleRegistry {
public:
    static constexpr int32_t firstHandle = 256;

    // Each register call gives a new handle (0 once the 31-bit range is spent); the matching
    // remove call, made by the thing's destructor, retires it.
    static int32_t addObject(mvScriptObject* object);
    static int32_t addScript(mvScript* script);
    static int32_t addFunction(mvFunction* function);
    static void remove(const mvScriptObject* object);
    static void remove(const mvScript* script);
    static void remove(const mvFunction* function);

    // Null for 0, an unknown, retired or forged handle, or a handle of another kind.
    static mvScriptObject* findObject(int32_t handle);
    static mvScript* findScript(int32_t handle);
    static mvFunction* findFunction(int32_t handle);

    // The handle of a registered thing; 0 for null or one that is not registered.
    static int32_t handleOf(const mvScriptObject* object);
    static int32_t handleOf(const mvScript* script);
    static int32_t handleOf(const mvFunction* function);
};
