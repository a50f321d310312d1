// The build links every subsystem library into one program.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "mvVersion.h"

TEST(Build, VersionHasFourParts) {
    std::string v = MV_FILE_VERSION;
    EXPECT_EQ(3, std::count(v.begin(), v.end(), '.'));
}
