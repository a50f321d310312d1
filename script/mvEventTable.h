// The events a class fires, declared once beside its member table: the name, the handler's
// arguments and when it fires. A name that ends in "<...>" is a pattern for names built at run
// time: "keyDown_<key>" declares every name that begins with "keyDown_". Each class keeps one
// static table whose base is its base class's table; an object fires what its own table and
// the base tables declare (mvScriptObject::fireEvent checks it in debug builds).
//
//     const mvEventTable& mvTimerClock::declaredEvents() {
//         static const mvEventTable table(&mvModule::declaredEvents(), {
//             {"timeout", "", "when the period has passed; ..."},
//         });
//         return table;
//     }
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

struct mvEventDecl {
    const char* name;        // "timeout", or a pattern such as "keyDown_<key>"
    const char* arguments;   // the handler's parameters, "" for none
    const char* description; // when it fires
};

class mvEventTable {
public:
    mvEventTable(const mvEventTable* base, std::initializer_list<mvEventDecl> events)
        : m_base(base), m_events(events) {}
    mvEventTable(const mvEventTable&) = delete;
    mvEventTable& operator=(const mvEventTable&) = delete;

    // The base class's table; null for the last.
    const mvEventTable* base() const { return m_base; }
    // This table's own events in declaration order.
    const std::vector<mvEventDecl>& events() const { return m_events; }

    // True when table or one of its bases declares name, exactly or through a pattern.
    static bool declares(const mvEventTable* table, std::string_view name);
    // The fixed part of a pattern ("keyDown_" of "keyDown_<key>"); empty for a plain name.
    static std::string_view patternPrefix(std::string_view declared);

private:
    const mvEventTable* m_base;
    std::vector<mvEventDecl> m_events;
};
