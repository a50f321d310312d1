// The demo scene is lit by its sun, which follows a game clock that starts at 23:00 and runs an
// hour per second: at night (23:42) the floor is dark, in the morning (08:00) it is lit. The
// player page's figure jumps.
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The mean of r + g + b over the rectangle of the PNG, or -1 when it cannot be read.
double meanBrightness(const fs::path& path, uint32_t left, uint32_t top, uint32_t right,
                      uint32_t bottom) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return -1;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) return -1;
    if (right > image.width || bottom > image.height) return -1;
    double sum = 0;
    for (uint32_t y = top; y < bottom; ++y)
        for (uint32_t x = left; x < right; ++x) {
            const uint8_t* pixel = &bytes[(size_t(y) * image.width + x) * 3];
            sum += pixel[0] + pixel[1] + pixel[2];
        }
    return sum / (double(right - left) * (bottom - top));
}

// Runs the demo headless for the frames (0.05 s each) and gives its last frame's PNG.
fs::path demoShot(int frames) {
    const fs::path shot = fs::temp_directory_path() / ("mv_demo_" + std::to_string(getpid()) + "_" +
                                                       std::to_string(frames) + ".png");
    fs::remove(shot);
    const std::string command =
        "cd '" + std::string(std::getenv("MV_SOURCE_DIR")) + "/examples/demo' && '" +
        std::getenv("MV_ENGINE") + "' --headless --step 0.05 --frames " + std::to_string(frames) +
        " --screenshot '" + shot.string() + "' -i init.script >/dev/null 2>&1";
    EXPECT_EQ(0, std::system(command.c_str()));
    return shot;
}

} // namespace

TEST(Demo, TheSunLightsTheFloorByDayOnly) {
    if (!std::getenv("MV_ENGINE") || !std::getenv("MV_SOURCE_DIR"))
        GTEST_SKIP() << "MV_ENGINE is not set";
    const fs::path night = demoShot(14);
    const fs::path day = demoShot(180);
    // The floor at the lower left of the 3D view, beside the model and the car.
    const double nightFloor = meanBrightness(night, 10, 340, 150, 380);
    const double dayFloor = meanBrightness(day, 10, 340, 150, 380);
    ASSERT_GE(nightFloor, 0);
    ASSERT_GE(dayFloor, 0);
    EXPECT_GT(dayFloor, nightFloor + 60) << "night " << nightFloor << ", day " << dayFloor;
    fs::remove(night);
    fs::remove(day);
}

// Control pressed on the player page: its figure leaves the ground, which the page's band (printed
// headless) tells.
TEST(Demo, ThePlayersFigureJumps) {
    if (!std::getenv("MV_ENGINE") || !std::getenv("MV_SOURCE_DIR"))
        GTEST_SKIP() << "MV_ENGINE is not set";
    const fs::path folder = fs::temp_directory_path() / ("mv_demo_jump_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "jump.input") << "20 down Control\n22 up Control\n";
    const std::string command = "cd '" + std::string(std::getenv("MV_SOURCE_DIR")) + "/examples/demo' && '" +
                                std::getenv("MV_ENGINE") + "' --headless --step 0.02 --frames 100 --input '" +
                                (folder / "jump.input").string() + "' -i player.script > '" +
                                (folder / "out.txt").string() + "' 2>&1";
    EXPECT_EQ(0, std::system(command.c_str()));
    std::ifstream in(folder / "out.txt");
    const std::string out{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(std::string::npos, out.find("jumps")) << out;
    EXPECT_EQ(std::string::npos, out.find("error")) << out;
    fs::remove_all(folder);
}
