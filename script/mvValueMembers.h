// The script methods of the value kinds that answer members themselves (arrays, strings): each
// one's name, arguments and description, in the order the value's dispatch numbers them, so that
// the dispatch and the script reference are written from the same table.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct mvValueMember {
    const char* name;
    const char* arguments; // "none", or what the method takes
    const char* description;
};

// "count", "remove", "contains" (mvVArray::callMethod).
std::span<const mvValueMember> arrayMembers();
// "length", "empty", "clear" (mvVString::callMethod).
std::span<const mvValueMember> stringMembers();

// The place of the member named name in members, or -1.
int32_t findValueMember(std::span<const mvValueMember> members, const std::string& name);
