// mvWeak<T>: an engine object held without a reference, by its handle. get() looks the handle
// up at each use and gives null once the object is gone, or when it is not a T. T may be a class
// beside mvScriptObject (an interface such as an input object): the object is found through its
// handle and cast across.
#pragma once

#include <cstdint>
#include <type_traits>

#include "script/mvHandleRegistry.h"
#include "script/mvScriptObject.h"
#include "script/mvVariant.h"

template <class T>
class mvWeak {
public:
    mvWeak() = default;
    // Null, or an object that is not a script object, holds nothing.
    explicit mvWeak(T* object) : m_handle(handleOf(object)) {}

    // The T behind a handle (an object value's int form); empty for 0, a forged or stale
    // handle, or an object of another class.
    static mvWeak fromHandle(int32_t handle) {
        mvWeak weak;
        if (lookup(handle)) weak.m_handle = handle;
        return weak;
    }
    // The T a script value names (an object value or a number taken as a handle).
    static mvWeak fromValue(const mvVariant* value) { return fromHandle(value ? value->toInt() : 0); }

    T* get() const { return lookup(m_handle); }
    // The handle kept, whether or not its object is still there; 0 for none.
    int32_t handle() const { return m_handle; }
    // Held an object that has gone since.
    bool isDead() const { return m_handle != 0 && get() == nullptr; }
    void reset() { m_handle = 0; }

    bool operator==(const mvWeak& other) const = default;

    // The T a handle names right now: null for none, a stale or forged handle, or another class.
    static T* lookup(int32_t handle) {
        return handle != 0 ? dynamic_cast<T*>(mvHandleRegistry::findObject(handle)) : nullptr;
    }

private:
    static int32_t handleOf(T* object) {
        if constexpr (std::is_base_of_v<mvScriptObject, T>)
            return mvHandleRegistry::handleOf(object);
        else
            return mvHandleRegistry::handleOf(dynamic_cast<const mvScriptObject*>(object));
    }

    int32_t m_handle = 0;
};

// The T a script value names right now (an object value or a number taken as a handle).
template <class T>
T* objectFromValueAs(const mvVariant* value) {
    return mvWeak<T>::lookup(value ? value->toInt() : 0);
}
