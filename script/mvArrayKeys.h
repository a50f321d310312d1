// Index keys: the array keys that are the decimal texts of 0, 1, 2, ... without leading zeros,
// and their places in the byte order of key texts ("0", "1", "10", "100", "11", ..., "2", ...).
// Arrays keep elements under index keys in a vector and walk them in key order with these
// functions, so no key text is built or compared per element.
#pragma once

#include <cstdint>
#include <string_view>

// True when key is the text of an int 0..2147483647 without leading zeros ("0", "7", "10"; not
// "007", "-1", "+1" or "1.0"); index receives the int.
bool parseIndexKey(std::string_view key, int32_t& index);

// The byte-wise comparison of the text of index (0 or above) with key: below 0, 0 or above 0.
int32_t compareIndexKey(int32_t index, std::string_view key);

// Among the indices 0..count-1 in key order: the one after index (which may lie outside that
// range), or -1 when none follows.
int32_t nextIndexInKeyOrder(int32_t index, int32_t count);

// Among the indices 0..count-1 in key order: the first whose text is not below key, or -1.
int32_t indexLowerBound(std::string_view key, int32_t count);
