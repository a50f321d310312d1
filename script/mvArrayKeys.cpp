// Index keys and their key order. The texts of 0..count-1 in byte order are a preorder walk of
// the decimal digit tree: from a number go down to its first child (n * 10) while it is in
// range, else on to the next sibling of the nearest ancestor that has one in range. "0" has no
// children (texts with a leading zero are no index keys) and comes first.
#include "script/mvArrayKeys.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

// Longest index key text: "2147483647".
constexpr size_t maxIndexDigits = 10;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first index after the whole subtree of n (n >= 1), or -1.
int32_t skipSubtree(int64_t n, int64_t count) {
    while (n % 10 == 9 || n + 1 >= count) {
        n /= 10;
        if (n == 0)
            return -1;
    }
    return static_cast<int32_t>(n + 1);
}

} // namespace

bool parseIndexKey(std::string_view key, int32_t& index) {
    if (key.empty() || key.size() > maxIndexDigits || (key[0] == '0' && key.size() > 1))
        return false;
    int64_t value = 0;
    for (char c : key) {
        if (!isDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    if (value > std::numeric_limits<int32_t>::max())
        return false;
    index = static_cast<int32_t>(value);
    return true;
}

int32_t compareIndexKey(int32_t index, std::string_view key) {
    char text[maxIndexDigits + 1];
    const auto end = std::to_chars(text, text + sizeof text, index).ptr;
    return std::string_view(text, static_cast<size_t>(end - text)).compare(key);
}

int32_t nextIndexInKeyOrder(int32_t index, int32_t count) {
    if (index == 0)
        return count > 1 ? 1 : -1;
    const int64_t child = int64_t{index} * 10;
    return child < count ? static_cast<int32_t>(child) : skipSubtree(index, count);
}

int32_t indexLowerBound(std::string_view key, int32_t count) {
    if (count <= 0)
        return -1;
    const unsigned char first = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
    if (first < '0')
        return 0;
    if (first > '9')
        return -1;
    if (key[0] == '0') // every text "0..." but "0" itself lies between "0" and "1"
        return key.size() == 1 ? 0 : nextIndexInKeyOrder(0, count);
    // The leading digits name a node of the digit tree; below the tenth digit every number is
    // out of range, so the first ten digits stand for the deeper nodes.
    size_t digits = 1;
    while (digits < key.size() && isDigit(key[digits]))
        ++digits;
    int64_t node = 0;
    for (size_t i = 0; i < std::min(digits, maxIndexDigits); ++i)
        node = node * 10 + (key[i] - '0');
    const bool deep = digits > maxIndexDigits;
    if (digits == key.size()) // key is the node's own text
        return !deep && node < count ? static_cast<int32_t>(node) : skipSubtree(node, count);
    // A byte below '0' after the digits puts key before the node's children, a byte above '9'
    // after them.
    if (static_cast<unsigned char>(key[digits]) < '0' && !deep && node * 10 < count)
        return static_cast<int32_t>(node * 10);
    return skipSubtree(node, count);
}
