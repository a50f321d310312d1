/*
 * Measures and checks received state bytes against a form, a kind plus a tyre count, and words
 * both for messages. A single table gives the parts of each kind, and the length, the fit test and
 * the names are derived from it, so they agree on where the body's state begins. The functions
 * keep no state of their own.
 */
#include "net/mvStateForms.h"

#include <iterator>

#include "physics/mvPhysObj.h"
#include "vehicles/mvAirplane.h"
#include "vehicles/mvRotatingObject.h"
#include "vehicles/mvWeapon.h"

namespace {

struct mvStateLayout {
    mvStateKind kind;
    const char* name;
    int32_t leadBytes;
    bool tyres;  // one byte per tyre after the lead
    bool body;   // the body's state last
};

// In the order of mvStateKind.
constexpr mvStateLayout LAYOUTS[] = {
    {mvStateKind::Body, "a body", 0, false, true},
    {mvStateKind::Car, "a car", 0, true, true},
    {mvStateKind::Airplane, "an airplane", mvAirplane::STATE_PREFIX, true, true},
    {mvStateKind::RotatingObject, "a rotating object", mvRotatingObject::STATE_SIZE, false, false},
    {mvStateKind::Weapon, "a weapon", mvWeapon::STATE_SIZE, false, false},
};

// layoutOf indexes the table by kind without searching, so a row out of place would silently give
// one kind the layout of another.
static_assert([] {
    for (size_t i = 0; i < std::size(LAYOUTS); ++i)
        if (static_cast<size_t>(LAYOUTS[i].kind) != i) return false;
    return true;
}(), "LAYOUTS follows the order of mvStateKind");

const mvStateLayout& layoutOf(mvStateKind kind) { return LAYOUTS[static_cast<size_t>(kind)]; }

int32_t tyreBytes(const mvStateForm& form) { return layoutOf(form.kind).tyres ? form.tyreCount : 0; }

} // namespace

int32_t stateLength(const mvStateForm& form) {
    const mvStateLayout& layout = layoutOf(form.kind);
    return layout.leadBytes + tyreBytes(form) + (layout.body ? mvPhysObj::STATE_SIZE : 0);
}

bool stateFits(const mvStateForm& form, std::span<const uint8_t> bytes) {
    // A negative tyre count would shorten the expected length, so it is refused first. The exact
    // length match also keeps the index of the body's kind byte below inside the span.
    if (form.tyreCount < 0 || bytes.size() != size_t(stateLength(form))) return false;
    const mvStateLayout& layout = layoutOf(form.kind);
    return !layout.body || (bytes[size_t(layout.leadBytes + tyreBytes(form))] & mvPhysObj::ABSOLUTE_STATE);
}

std::string stateFormName(const mvStateForm& form) {
    const mvStateLayout& layout = layoutOf(form.kind);
    std::string name = layout.name;
    if (!layout.tyres) return name;
    if (form.tyreCount == 0) return name + " without tyres";
    return name + " with " + std::to_string(form.tyreCount) + (form.tyreCount == 1 ? " tyre" : " tyres");
}

std::string byteCountText(int32_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

std::string statesFitting(std::span<const uint8_t> bytes) {
    std::string names;
    for (const mvStateLayout& layout : LAYOUTS) {
        // What is left beyond the tyreless length is taken as the tyre count, one byte each: 25
        // bytes less a car's 21 give 4 tyres. A negative rest is refused by stateFits, and kinds
        // without tyres must match exactly.
        const int32_t rest = int32_t(bytes.size()) - stateLength({layout.kind, 0});
        const mvStateForm form{layout.kind, layout.tyres ? rest : 0};
        if (!stateFits(form, bytes)) continue;
        if (!names.empty()) names += " or ";
        names += stateFormName(form);
    }
    return names.empty() ? "no networked object's" : names;
}
