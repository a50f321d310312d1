// Event declarations: the match of a fired name against a class's tables.
#include "script/mvEventTable.h"

std::string_view mvEventTable::patternPrefix(std::string_view declared) {
    const size_t open = declared.find('<');
    // Testing for '<' first also rules out an empty name, on which back() would be undefined.
    if (open == std::string_view::npos || declared.back() != '>') return {};
    return declared.substr(0, open);
}

bool mvEventTable::declares(const mvEventTable* table, std::string_view name) {
    for (; table; table = table->m_base) {
        for (const mvEventDecl& event : table->m_events) {
            const std::string_view prefix = patternPrefix(event.name);
            // "keyDown_<key>" accepts "keyDown_a"; a declaration starting with '<' has an empty
            // prefix and must match exactly.
            if (prefix.empty() ? name == event.name : name.starts_with(prefix)) return true;
        }
    }
    return false;
}
