// The body grid: cells of a box, moves by slabs, first filing, overflow and queries.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "physics/mvBodyGrid.h"

namespace {

mvBoundingBox box(mvVector3 min, mvVector3 max) { return {min, max}; }

// Fake body addresses: the grid never dereferences them.
mvPhysObj* bodyAt(int i) { return reinterpret_cast<mvPhysObj*>(uintptr_t(0x1000 * i)); }

TEST(BodyGrid, CellsTruncateTowardZero) {
    mvBodyGrid grid;
    mvBoundingBox b = box({-10, 0, 0}, {10, 1, 1});
    grid.moveInGrid(bodyAt(1), 1, &b, b, b);
    EXPECT_EQ(grid.cellEntries({0, 0, 0}), std::vector<int32_t>{1});
    EXPECT_TRUE(grid.cellEntries({-1, 0, 0}).empty());
    mvBoundingBox c = box({10, 0, 0}, {40, 1, 1});
    grid.moveInGrid(bodyAt(2), 2, &c, c, c);
    EXPECT_EQ(grid.cellEntries({0, 0, 0}), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(grid.cellEntries({1, 0, 0}), std::vector<int32_t>{2});
}

TEST(BodyGrid, FirstFilingNearTheOriginFilesCellZero) {
    mvBodyGrid grid;
    mvBoundingBox zero;
    zero.setZero();
    mvBoundingBox b = box({-1, -1, -1}, {1, 1, 1});
    EXPECT_FALSE(grid.isFiled(7));
    grid.moveInGrid(bodyAt(7), 7, &b, zero, b);
    EXPECT_TRUE(grid.isFiled(7));
    EXPECT_EQ(grid.queryGrid(b), std::vector<mvPhysObj*>{bodyAt(7)});
}

TEST(BodyGrid, MovingOneCellChangesOnlyTheColumns) {
    mvBodyGrid grid;
    mvBoundingBox b = box({33, 33, 33}, {95, 95, 95});  // cells 1..2 on each axis
    grid.moveInGrid(bodyAt(3), 3, &b, b, b);
    const mvBoundingBox old = b;
    b = box({65, 33, 33}, {127, 95, 95});  // cells 2..3 on x
    grid.moveInGrid(bodyAt(3), 3, &b, old, b);
    for (int x = 0; x <= 4; ++x)
        for (int y = 0; y <= 3; ++y)
            for (int z = 0; z <= 3; ++z) {
                const bool inside = x >= 2 && x <= 3 && y >= 1 && y <= 2 && z >= 1 && z <= 2;
                EXPECT_EQ(grid.cellEntries({x, y, z}).size(), inside ? 1u : 0u) << x << y << z;
            }
}

TEST(BodyGrid, QueriesTestTheFiledBoxesInHandleOrder) {
    mvBodyGrid grid;
    mvBoundingBox a = box({0, 0, 0}, {1, 1, 1}), b = box({2, 0, 0}, {3, 1, 1}), c = box({1, 0, 0}, {2, 1, 1});
    grid.moveInGrid(bodyAt(9), 9, &a, a, a);
    grid.moveInGrid(bodyAt(4), 4, &b, b, b);
    grid.moveInGrid(bodyAt(6), 6, &c, c, c);
    EXPECT_EQ(grid.queryGrid(box({1, 0, 0}, {1, 1, 1})), (std::vector<mvPhysObj*>{bodyAt(6), bodyAt(9)}));
    EXPECT_EQ(grid.queryGrid(box({0, 0, 0}, {5, 1, 1})), (std::vector<mvPhysObj*>{bodyAt(4), bodyAt(6), bodyAt(9)}));
    grid.removeFromGrid(6, c);
    EXPECT_FALSE(grid.isFiled(6));
    EXPECT_EQ(grid.queryGrid(box({0, 0, 0}, {5, 1, 1})), (std::vector<mvPhysObj*>{bodyAt(4), bodyAt(9)}));
    EXPECT_TRUE(grid.cellEntries({0, 0, 0}) == (std::vector<int32_t>{4, 9}));
}

TEST(BodyGrid, HugeAndNonFiniteBoxesGoToTheOverflowList) {
    const float inf = std::numeric_limits<float>::infinity();
    mvBodyGrid grid;
    mvBoundingBox huge = box({-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f});
    mvBoundingBox nan = box({std::nanf(""), 0, 0}, {1, 1, 1});
    mvBoundingBox far = box({-inf, 0, 0}, {inf, 1, 1});
    grid.moveInGrid(bodyAt(1), 1, &huge, huge, huge);
    grid.moveInGrid(bodyAt(2), 2, &nan, nan, nan);
    grid.moveInGrid(bodyAt(3), 3, &far, far, far);
    EXPECT_EQ(grid.overflowEntries(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(grid.queryGrid(box({5, 0, 0}, {6, 1, 1})), (std::vector<mvPhysObj*>{bodyAt(1), bodyAt(3)}));
    // Back to a small box: filed in its cells, out of the overflow list.
    const mvBoundingBox old = huge;
    huge = box({0, 0, 0}, {1, 1, 1});
    grid.moveInGrid(bodyAt(1), 1, &huge, old, huge);
    EXPECT_EQ(grid.overflowEntries(), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(grid.cellEntries({0, 0, 0}), std::vector<int32_t>{1});
    // A query too large to walk reads every filed body.
    EXPECT_EQ(grid.queryGrid(box({-1e7f, -1e7f, -1e7f}, {1e7f, 1e7f, 1e7f})),
              (std::vector<mvPhysObj*>{bodyAt(1), bodyAt(3)}));
}

// A body moved as the world moves it (the old box is the one filed last), through cells, the
// overflow list and back, is filed in exactly the cells of its current box after every move.
TEST(BodyGrid, SuccessiveMovesKeepOnlyTheCurrentCells) {
    struct Step {
        mvBoundingBox box;
        int minX, maxX;  // cells on x; y and z stay in cell 0; minX > maxX: overflow
    };
    const Step steps[] = {
        {box({1, 0, 0}, {2, 1, 1}), 0, 0},       {box({30, 0, 0}, {40, 1, 1}), 0, 1},
        {box({33, 0, 0}, {40, 1, 1}), 1, 1},     {box({-1e6f, 0, 0}, {1e6f, 1, 1}), 1, 0},
        {box({33, 0, 0}, {40, 1, 1}), 1, 1},     {box({-0.0f, 0, 0}, {70, 1, 1}), 0, 2},
        {box({0, 0, 0}, {70, 1, 1}), 0, 2},      {box({100, 0, 0}, {101, 1, 1}), 3, 3},
    };
    mvBodyGrid grid;
    mvBoundingBox filed;
    filed.setZero();
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        grid.moveInGrid(bodyAt(5), 5, &filed, filed, step.box);
        filed = step.box;
        const bool overflow = step.minX > step.maxX;
        EXPECT_EQ(grid.overflowEntries().size(), overflow ? 1u : 0u) << i;
        for (int x = -1; x <= 4; ++x) {
            const bool inside = x >= step.minX && x <= step.maxX;
            EXPECT_EQ(grid.cellEntries({x, 0, 0}).size(), inside ? 1u : 0u) << i << " cell " << x;
        }
    }
}

} // namespace
