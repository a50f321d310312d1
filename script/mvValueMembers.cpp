// Tables of value members.
#include "script/mvValueMembers.h"

// Scans in table order for an exact, case-sensitive match; the first duplicate wins.
int32_t findValueMember(std::span<const mvValueMember> members, const std::string& name) {
    for (size_t i = 0; i < members.size(); ++i)
        if (name == members[i].name) return static_cast<int32_t>(i);
    return -1;
}
