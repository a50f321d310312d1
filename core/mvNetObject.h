// mvNetObject: the interface of an object whose state travels in the network game's state
// packets. A module that is also networked carries it as a second base; the network module binds
// that part to a one-byte object id and holds no reference on the object.
#pragma once

#include <cstdint>

// The kinds of state that networked objects write; net/mvStateForms.h gives their layouts.
enum class mvStateKind : uint8_t { Body, Car, Airplane, RotatingObject, Weapon };

// The shape of an object's state: its kind and, for the kinds with a byte per tyre, the number of
// tyres. Two objects of one shape read each other's states as they are written.
struct mvStateForm {
    mvStateKind kind = mvStateKind::Body;
    int32_t tyreCount = 0;
};

class mvNetObject {
public:
    virtual ~mvNetObject() = default;

    // Writes the object's state bytes at out and adds their number to *length (the caller sets it
    // to 0 first and gives room for 255 bytes). Writing nothing leaves the object out of the
    // packet. counter is the number of state packets built so far.
    virtual void writeState(uint8_t* out, int32_t* length, int32_t counter) = 0;
    // Applies received state bytes (length of them, untrusted); interval is the time the state
    // stands for. Data shorter than the implementer's least length is ignored. A network module
    // hands over only states of the object's own form (mvNetworkModule::deliverState).
    virtual void readState(const uint8_t* data, int32_t length, float interval) = 0;
    // The shape of the state that writeState writes now, the only one a received state may have.
    virtual mvStateForm stateForm() const = 0;
};
