// Ordered sets: removals anywhere, in any order, leave the others in the order they were added,
// and an object comes back last.
#include <gtest/gtest.h>

#include <vector>

#include "core/mvOrderedSet.h"

namespace {

struct Removal {
    const char* name;
    std::vector<size_t> removed;  // indexes into 0..count-1, taken out in this order
};

class OrderedSetRemovals : public ::testing::TestWithParam<Removal> {};

TEST_P(OrderedSetRemovals, TheOthersStayInOrder) {
    constexpr size_t count = 100;
    std::vector<int> objects(count);
    mvOrderedSet<int> set;
    for (int& object : objects) EXPECT_TRUE(set.add(&object));
    EXPECT_FALSE(set.add(&objects[3]));
    std::vector<bool> gone(count, false);
    for (size_t index : GetParam().removed) {
        EXPECT_TRUE(set.remove(&objects[index]));
        EXPECT_FALSE(set.remove(&objects[index]));
        gone[index] = true;
        std::vector<int*> expected;
        for (size_t i = 0; i < count; ++i)
            if (!gone[i]) expected.push_back(&objects[i]);
        ASSERT_EQ(set.size(), expected.size());
        ASSERT_EQ(set.items(), expected);
        EXPECT_FALSE(set.contains(&objects[index]));
    }
    // Back in, it goes last.
    const size_t back = GetParam().removed.front();
    EXPECT_TRUE(set.add(&objects[back]));
    EXPECT_EQ(set.items().back(), &objects[back]);
    set.addFirst(&objects[back]);
    EXPECT_EQ(set.items().front(), &objects[back]);
}

std::vector<size_t> range(size_t first, size_t end, ptrdiff_t step) {
    std::vector<size_t> list;
    for (ptrdiff_t i = ptrdiff_t(first); i != ptrdiff_t(end); i += step) list.push_back(size_t(i));
    return list;
}

std::vector<size_t> middleOut() {
    std::vector<size_t> list;
    for (size_t i = 0; i < 50; ++i) {
        list.push_back(49 - i);
        list.push_back(50 + i);
    }
    return list;
}

INSTANTIATE_TEST_SUITE_P(Orders, OrderedSetRemovals,
    ::testing::Values(Removal{"OldestFirst", range(0, 100, 1)}, Removal{"NewestFirst", range(99, size_t(-1), -1)},
                      Removal{"EveryOther", range(0, 100, 2)}, Removal{"MiddleOut", middleOut()}),
    [](const ::testing::TestParamInfo<Removal>& info) { return std::string(info.param.name); });

TEST(OrderedSet, ReadsBetweenRemovalsSeeTheSameListAsReadsAfterThem) {
    std::vector<int> objects(40);
    mvOrderedSet<int> walked;
    mvOrderedSet<int> unread;
    for (int& object : objects) {
        walked.add(&object);
        unread.add(&object);
    }
    // A walk by index that removes the entry after the one it stands on.
    for (size_t i = 0; i + 1 < walked.size(); ++i) {
        walked.remove(walked.items()[i + 1]);
        unread.remove(&objects[2 * i + 1]);
    }
    EXPECT_EQ(walked.items(), unread.items());
    EXPECT_EQ(walked.size(), 20u);
}

} // namespace
