// Fuzzes the package reader: any image is walked as a directory and every entry it yields is
// loaded, without a crash, a read outside the image or an allocation beyond the caps.
#include <cstdio>
#include <memory>
#include <vector>

#include "core/mvFileIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> image(data, data + size);
    std::FILE* file = fmemopen(image.data(), image.size(), "rb");
    if (!file) return 0;
    mvPackage package(file, "data/fuzz.mv");
    mvFileMap index;
    package.readPackageDirectory(index);
    for (const auto& [key, entry] : index) {
        std::unique_ptr<uint8_t[]> content;
        const uint32_t length = package.readPackageEntry(key, entry, content);
        if (!content || content[length] != 0) __builtin_trap();
    }
    std::fclose(file);
    return 0;
}
