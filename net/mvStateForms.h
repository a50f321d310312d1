// The layouts of the networked objects' states, as a network module checks a received state
// against the copy bound under its id. Every state is a lead of fixed bytes, one byte per tyre
// for the kinds with tyres, then the body's 21-byte absolute state for the kinds that carry a
// body. A state says nothing of its kind: only its length and, where there is a body, the body's
// kind byte tell states apart. So a body and a car without tyres write one layout, and so do a
// car with n + 4 tyres and an airplane with n (the body at the same place, the leading four
// bytes tyre compressions in one and airspeed, engine and controls in the other).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/mvNetObject.h"

// The number of bytes that a state of the form has.
int32_t stateLength(const mvStateForm& form);
// Whether bytes are a state of the form as its writer writes it: its whole length, and the
// absolute form's bit in the body's kind byte where the form has a body.
bool stateFits(const mvStateForm& form, std::span<const uint8_t> bytes);
// "a body", "a car with 4 tyres", "an airplane without tyres", "a rotating object", "a weapon".
std::string stateFormName(const mvStateForm& form);
// "1 byte", "21 bytes".
std::string byteCountText(int32_t count);
// The forms that bytes fit, named and joined by " or "; "no networked object's" when none does.
std::string statesFitting(std::span<const uint8_t> bytes);
