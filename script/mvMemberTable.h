// A class's script members, declared once: name, argument count, and a getter, method or setter.
// Each class keeps one static table whose base is its base class's table; the dispatch of
// mvScriptObject searches the object's table, then the base tables, and a call no table claims
// becomes the event of that name.
//
//     const mvMembers<mvWindow>& mvWindow::members() {
//         using M = mvMember<mvWindow>;
//         static const mvMembers<mvWindow> table(&mvModule::members(), {
//             M::property("width", [](mvWindow& w) { return makeVIntPtr(&w.width, &w); },
//                         [](mvWindow& w, mvVariant* v) { w.setWidth(v->toInt()); }),
//             M::method("addInputTarget", 2, [](mvWindow& w, const mvArgList& args) { ... }),
//         });
//         return table;
//     }
//
// Matching: a call of a member declared with N arguments matches only a call with N values; a
// getter (and a method declared with ANY_ARGS) matches any count, one declared with methodFrom
// any count from its minimum on. Several entries may share a
// name (overloads by count); the first that matches wins. A write goes to the first entry of the
// name that has a setter; a null value is claimed and ignored.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "script/mvVariant.h"

class mvScriptObject;

class mvMemberTable {
public:
    static constexpr int32_t ANY_ARGS = -1;
    // The argument count of a member that takes n or more values (ANY_ARGS is atLeast(-1)).
    static constexpr int32_t atLeast(int32_t n) { return -2 - n; }

    mvMemberTable(const mvMemberTable&) = delete;
    mvMemberTable& operator=(const mvMemberTable&) = delete;

    // The base class's table, searched after this one; null for the last.
    const mvMemberTable* base() const { return m_base; }

    // The entry of table or its bases that claims a call of name with argCount values; empty
    // (false) when none does.
    class Match {
    public:
        explicit operator bool() const { return m_table != nullptr; }
        // The member's answer: a new reference or null.
        mvVariant* call(mvScriptObject& object, const mvArgList& args) const {
            return m_table->invoke(m_position, object, args);
        }
        // A setter's write (value borrowed, not null).
        void assign(mvScriptObject& object, mvVariant* value) const { m_table->assign(m_position, object, value); }
        // The member keeps the values it is given, to read them later (see mvMember::keeping).
        bool keepsValues() const { return m_keepsValues; }
        // The member is refused to code with a game script's rights (see mvMember::playerOnly).
        bool refusedToGames() const { return m_refusedToGames; }
        // A call of it may change the object: every method, and reads marked changing.
        bool changes() const { return m_changes; }
        // The argument that names a file (0 for a setter's value), or -1 (see mvMember::fileName).
        int32_t fileNameArg() const { return m_fileNameArg; }

    private:
        friend class mvMemberTable;
        const mvMemberTable* m_table = nullptr;
        uint32_t m_position = 0;
        bool m_keepsValues = false;
        bool m_refusedToGames = false;
        bool m_changes = false;
        int32_t m_fileNameArg = -1;
    };
    static Match matchCall(const mvMemberTable* table, const std::string& name, size_t argCount);
    // The first setter of table or its bases for name; empty when there is none.
    static Match matchSet(const mvMemberTable* table, const std::string& name);

    struct Entry {
        const char* name;
        int32_t argCount;  // the exact count, or below 0 atLeast(n)
        bool callable;     // answers calls and reads
        bool settable;     // answers writes
        bool method;       // a call rather than a read
        bool keepsValues;  // keeps its argument or written values (see mvMember::keeping)
        bool refusedToGames; // refused to code with a game script's rights (mvMember::playerOnly)
        bool changes;        // a call may change the object: a method, or a read marked changing
        int32_t fileNameArg; // the argument (a setter: 0, the value) that names a file, or -1
    };
    // This table's own entries in declaration order (the reference tool lists them).
    std::vector<Entry> entries() const;

protected:

    mvMemberTable(const mvMemberTable* base, std::vector<Entry> entries);
    ~mvMemberTable() = default;

    virtual mvVariant* invoke(size_t entry, mvScriptObject& object, const mvArgList& args) const = 0;
    virtual void assign(size_t entry, mvScriptObject& object, mvVariant* value) const = 0;

private:
    // FNV-1a of the name; computed once per dispatch and shared by every table searched.
    static uint32_t hashName(std::string_view name) {
        uint32_t hash = 2166136261u;
        for (const char c : name) hash = (hash ^ uint8_t(c)) * 16777619u;
        return hash;
    }

    // Open addressing over the distinct names; each slot names the run of entries sharing one
    // name, kept in declaration order.
    struct Slot {
        uint32_t hash = 0;
        uint32_t first = 0;
        uint32_t count = 0;  // 0: empty slot
    };
    const Slot* find(std::string_view name, uint32_t hash) const;
    // The first entry of this table that answers a call of name with argCount values, or null.
    const Entry* findCall(std::string_view name, uint32_t hash, size_t argCount) const;
    // The first entry of this table that answers a write of name, or null.
    const Entry* findSet(std::string_view name, uint32_t hash) const;

    const mvMemberTable* m_base;
    std::vector<Entry> m_entries;   // grouped by name
    std::vector<uint32_t> m_order;  // m_order[i]: the declared position of m_entries[i]
    std::vector<Slot> m_slots;
    uint32_t m_mask = 0;
};

template <class T>
struct mvMember {
    using Get = mvVariant* (*)(T& object);
    using Call = mvVariant* (*)(T& object, const mvArgList& args);
    using Set = void (*)(T& object, mvVariant* value);

    // A read (any argument count).
    static mvMember get(const char* name, Get get) {
        return {name, mvMemberTable::ANY_ARGS, get, nullptr, nullptr, false, false, false, -1};
    }
    // A read and a write.
    static mvMember property(const char* name, Get get, Set set) {
        return {name, mvMemberTable::ANY_ARGS, get, nullptr, set, false, false, false, -1};
    }
    // A write only; reads of the name go on to the base tables.
    static mvMember setter(const char* name, Set set) {
        return {name, mvMemberTable::ANY_ARGS, nullptr, nullptr, set, false, false, false, -1};
    }
    // A call with argCount values (ANY_ARGS: any count).
    static mvMember method(const char* name, int32_t argCount, Call call) {
        return {name, argCount, nullptr, call, nullptr, false, false, true, -1};
    }
    // A call with minCount or more values.
    static mvMember methodFrom(const char* name, int32_t minCount, Call call) {
        return {name, mvMemberTable::atLeast(minCount), nullptr, call, nullptr, false, false, true, -1};
    }
    // The same member, given its values as they come: it keeps them (a macro that it reads
    // again later) instead of converting them now. Every other member gets each macro's value,
    // read once before it runs (see mvScriptObject::callMethod).
    mvMember keeping() const {
        mvMember kept = *this;
        kept.keepsValues = true;
        return kept;
    }
    // The same member, marked as one that only the player's own code may call: it creates,
    // changes or deletes a file, hands a file's content to the script, or listens on the
    // player's machine. The dispatch refuses it to code with a game script's rights
    // (refusedInNetworkGame).
    mvMember playerOnly() const {
        mvMember marked = *this;
        marked.refusedToGames = true;
        return marked;
    }
    // The same read, marked as one that changes its object (show, enable, init): code with a
    // game script's rights that calls it has changed the object (mvScriptObject::noteChange),
    // as with every method and write.
    mvMember changing() const {
        mvMember marked = *this;
        marked.changesObject = true;
        return marked;
    }

    // The same member, whose argument at index (a setter's value: index 0) names a file that it
    // writes, reads back or runs: the dispatch takes only a value whose text is fixed there and
    // refuses any other before the member runs (fileNameOf), so a name a script checked cannot
    // change on its way to the file.
    mvMember fileName(int32_t index) const {
        mvMember marked = *this;
        marked.fileNameArg = index;
        return marked;
    }

    const char* name;
    int32_t argCount;
    Get getFn;
    Call callFn;
    Set setFn;
    bool keepsValues;
    bool refusedToGames;
    bool changesObject;
    int32_t fileNameArg;
};

template <class T>
class mvMembers final : public mvMemberTable {
public:
    mvMembers(const mvMemberTable* base, std::initializer_list<mvMember<T>> members)
        : mvMemberTable(base, entriesOf(members)), m_members(members) {}

private:
    static std::vector<Entry> entriesOf(std::initializer_list<mvMember<T>> members) {
        std::vector<Entry> entries;
        entries.reserve(members.size());
        for (const mvMember<T>& member : members)
            entries.push_back({member.name, member.argCount, member.getFn || member.callFn, member.setFn != nullptr,
                               member.callFn != nullptr, member.keepsValues, member.refusedToGames,
                               member.changesObject, member.fileNameArg});
        return entries;
    }

    // entry is a declared position; the table only hands out positions of T's own members, and
    // the dispatch only searches the tables of the object's own class and its bases.
    mvVariant* invoke(size_t entry, mvScriptObject& object, const mvArgList& args) const override {
        const mvMember<T>& member = m_members[entry];
        T& self = static_cast<T&>(object);
        return member.getFn ? member.getFn(self) : member.callFn(self, args);
    }
    void assign(size_t entry, mvScriptObject& object, mvVariant* value) const override {
        m_members[entry].setFn(static_cast<T&>(object), value);
    }

    std::vector<mvMember<T>> m_members;
};
