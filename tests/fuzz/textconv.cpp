// Text conversions on arbitrary bytes: no crash, no UB, and numbers written as text read back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "script/mvTextConv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    textToBool(text);
    const int32_t i = textToInt(text);
    if (textToInt(intToText(i)) != i)
        __builtin_trap();
    const float f = textToFloat(text);
    if (floatToText(f).empty())
        __builtin_trap();
    if (size >= sizeof(float)) {
        float bits;
        std::memcpy(&bits, data, sizeof bits);
        if (floatToText(bits).empty())
            __builtin_trap();
    }
    return 0;
}
