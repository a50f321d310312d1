// Index keys in key order, checked against sorting the texts themselves.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/mvArrayKeys.h"

namespace {

// Checks the index-key functions against a plain model: indexes are turned into decimal texts,
// compared as bytes, and the code under test must agree with that order. sortedTexts builds the
// model for the walk and the lower-bound tests, which both run over these counts. Most counts sit
// next to a power of ten, where texts gain a digit and the order shifts, and 0 stands for no keys
// at all.
const int32_t counts[] = {0, 1, 2, 9, 10, 11, 12, 99, 100, 101, 110, 1000, 1001, 12345};

// The texts of 0..count-1 in byte order.
std::vector<std::string> sortedTexts(int32_t count) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < count; ++i)
        texts.push_back(std::to_string(i));
    // A count of 11 gives 0, 1, 10, 2 and so on up to 9: "10" comes before "2" because bytes are
    // compared, not numbers.
    std::sort(texts.begin(), texts.end());
    return texts;
}

} // namespace

TEST(ArrayKeys, ParsesOnlyIndexTexts) {
    const struct {
        const char* key;
        bool index;
        int32_t value;
    } cases[] = {
        {"0", true, 0},          {"7", true, 7},           {"10", true, 10},
        {"2147483647", true, 2147483647},                   {"2147483648", false, 0},
        {"99999999999", false, 0}, {"", false, 0},          {"00", false, 0},
        {"010", false, 0},       {"-1", false, 0},         {"+1", false, 0},
        {"1.0", false, 0},       {" 1", false, 0},         {"1 ", false, 0},
        {"1a", false, 0},        {"a", false, 0},
    };
    for (const auto& c : cases) {
        // No case expects -1, so an accepted key that left the output unwritten fails below. For a
        // rejected key the output is not looked at.
        int32_t value = -1;
        EXPECT_EQ(c.index, parseIndexKey(c.key, value)) << c.key;
        if (c.index) {
            EXPECT_EQ(c.value, value) << c.key;
        }
    }
}

TEST(ArrayKeys, WalkFollowsByteOrder) {
    for (int32_t count : counts) {
        std::vector<std::string> walked;
        // The walk starts at 0, which sorts first, and ends at a negative index. A count of 0
        // skips the loop altogether.
        for (int32_t i = count > 0 ? 0 : -1; i >= 0; i = nextIndexInKeyOrder(i, count))
            walked.push_back(std::to_string(i));
        EXPECT_EQ(sortedTexts(count), walked) << count;
    }
}

TEST(ArrayKeys, CompareIsByteOrder) {
    const char* keys[] = {"", "-1", "0", "00", "1", "10", "2", "9", "99", "a", "\xe9"};
    for (int32_t index : {0, 1, 2, 10, 99, 100, 2147483647})
        for (const char* key : keys) {
            const int32_t expected = std::to_string(index).compare(key);
            const int32_t got = compareIndexKey(index, key);
            // Just the signs are compared, since std::string::compare promises no particular size
            // for its result.
            EXPECT_EQ(expected < 0, got < 0) << index << " vs " << key;
            EXPECT_EQ(expected == 0, got == 0) << index << " vs " << key;
        }
}

TEST(ArrayKeys, LowerBoundOfAnyKey) {
    const std::string keys[] = {
        "",    "-1",  "!",    "0",     "00",  "0/",  "01",   "0a",   "1",    "1/",  "1:",
        "10",  "100", "1000", "10000", "101", "11",  "11x",  "12",   "12\x01", "19",
        "2",   "2.5", "20",   "99",    "999", "9a",  "a",    "\xe9", "1000000000000",
        "12345", "12346", "1234x", "2147483647", "21474836470", "9999999999999"};
    for (int32_t count : counts) {
        const std::vector<std::string> texts = sortedTexts(count);
        for (const std::string& key : keys) {
            auto it = std::lower_bound(texts.begin(), texts.end(), key);
            // With a count of 10, the key "10" gives 2, the first text not below it, while "a"
            // lies past every digit text and gives -1.
            const int32_t expected = it == texts.end() ? -1 : std::stoi(*it);
            EXPECT_EQ(expected, indexLowerBound(key, count)) << "'" << key << "' in " << count;
        }
    }
}
