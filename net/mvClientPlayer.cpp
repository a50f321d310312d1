/*
 * Ties a mirrored player's life to its client and exposes its record to scripts. Registration
 * comes before "player_add" and its removal before "player_remove", while the module itself is
 * destroyed last, so handlers of either event get a player whose name and record are intact. Apart
 * from the id, the script properties are built on the address of the player's own field, not on a
 * copy.
 */
#include "net/mvClientPlayer.h"

#include "net/mvClient.h"
#include "script/mvMemberTable.h"
#include "script/mvValueFactory.h"

namespace {

void fireWithPlayer(mvClient& client, const char* name, mvClientPlayer* player) {
    mvVariant* value = makeVObject(player);
    const mvArgList args{value};
    if (mvVariant* result = client.fireEvent(name, &args)) result->release();
    value->release();
}

// The custom value an index names inside the record, else none.
template <typename Array> auto* customAt(Array& values, const mvVariant* index) {
    const int32_t i = index->toInt();
    // Negative indexes are refused before the unsigned cast, and the size itself is already
    // outside: with 4 values, 0 to 3 pass and 4 gives null.
    return i >= 0 && size_t(i) < values.size() ? &values[size_t(i)] : nullptr;
}

} // namespace

mvClientPlayer::mvClientPlayer(mvClient* owner, const std::string& name, int8_t team, uint32_t id)
    : mvModule(owner), m_client(owner), m_name(name), m_id(id) {
    info.id = id;
    info.team = team;
}

mvClient* mvClientPlayer::client() const { return m_client.get(); }

void mvClientPlayer::attachToOwner() {
    mvClient* owner = client();
    if (!owner) return;
    // A "player_add" handler may destroy this player; the hold keeps it valid until the call ends.
    const mvHeldModule self(this);
    owner->addChild(this);
    owner->registerPlayer(m_id, this);
    fireWithPlayer(*owner, "player_add", this);
}

void mvClientPlayer::destroy() {
    // A "player_remove" handler that deletes this player, or its client, destroys it again: the
    // destroy under way goes on alone.
    if (isDestroyed() || m_leaving) return;
    m_leaving = true;
    const mvHeldModule self(this);
    if (mvClient* owner = client()) {
        const mvHeldModule heldClient(owner);
        // Uses m_id rather than info.id, which a player-info record can change: the entry has to
        // be found under the id it was registered with.
        owner->unregisterPlayer(m_id, this);
        fireWithPlayer(*owner, "player_remove", this);
    }
    mvModule::destroy();
}

const mvMembers<mvClientPlayer>& mvClientPlayer::members() {
    using M = mvMember<mvClientPlayer>;
    // Built once, on the first call, on top of the module's own members. Setting "team" changes
    // only this local record and keeps the low 8 bits, so 300 is stored as 44.
    static const mvMembers<mvClientPlayer> table(&mvModule::members(), {
        M::get("name", [](mvClientPlayer& p) { return makeVStringPtr(&p.m_name, &p); }),
        M::property("team", [](mvClientPlayer& p) { return makeVCharPtr(&p.info.team, &p); },
                    [](mvClientPlayer& p, mvVariant* v) { p.info.team = static_cast<int8_t>(v->toInt()); }),
        M::get("id", [](mvClientPlayer& p) { return makeVInt(static_cast<int32_t>(p.info.id)); }),
        M::get("ping", [](mvClientPlayer& p) { return makeVShortPtr(reinterpret_cast<int16_t*>(&p.info.ping), &p); }),
        M::get("uploadLost", [](mvClientPlayer& p) {
            return makeVCharPtr(reinterpret_cast<int8_t*>(&p.info.uploadLost), &p);
        }),
        M::get("downloadLost", [](mvClientPlayer& p) {
            return makeVCharPtr(reinterpret_cast<int8_t*>(&p.info.downloadLost), &p);
        }),
        M::method("customLong", 1, [](mvClientPlayer& p, const mvArgList& args) -> mvVariant* {
            int32_t* value = customAt(p.info.customLong, args[0]);
            return value ? makeVLongPtr(value, &p) : nullptr;
        }),
        M::method("customShort", 1, [](mvClientPlayer& p, const mvArgList& args) -> mvVariant* {
            int16_t* value = customAt(p.info.customShort, args[0]);
            return value ? makeVShortPtr(value, &p) : nullptr;
        }),
        M::method("customChar", 1, [](mvClientPlayer& p, const mvArgList& args) -> mvVariant* {
            // The record's bytes are unsigned but are handed out as signed chars: a stored 200
            // reads as -56.
            uint8_t* value = customAt(p.info.customChar, args[0]);
            return value ? makeVCharPtr(reinterpret_cast<int8_t*>(value), &p) : nullptr;
        }),
        M::method("say", 1, [](mvClientPlayer& p, const mvArgList& args) -> mvVariant* {
            if (mvClient* owner = p.client()) owner->sendChat(CHAT_PRIVATE, &p, args[0]->toText());
            return nullptr;
        }),
    });
    return table;
}
