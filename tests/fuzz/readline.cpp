// Line mode over arbitrary chunkings of arbitrary bytes: no crash and no line beyond the limit;
// without CR and NUL bytes the lines are the text split at each LF, however it was chunked.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sockets/SocketHandler.h"
#include "sockets/TcpSocket.h"

namespace {

class Lines : public TcpSocket {
public:
    explicit Lines(SocketHandler& handler) : TcpSocket(handler) {}
    void inject(const uint8_t* data, uint32_t n)
    {
        InputBuffer().Write(data, n);
        ReadLine();
    }
    void OnLine(const std::string& line) override
    {
        if (line.size() > maxLineLength)
            __builtin_trap();
        lines.push_back(line);
    }
    std::vector<std::string> lines;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Byte 0 seeds the chunk sizes; the rest is the stream.
    uint32_t seed = data[0] + 1u;
    const uint8_t* stream = data + 1;
    const size_t length = size - 1;
    SocketHandler handler;
    Lines socket(handler);
    for (size_t at = 0; at < length && !socket.CloseAndDelete();) {
        seed = seed * 1103515245u + 12345u;
        const size_t chunk = std::min<size_t>(length - at, 1 + (seed >> 16) % 300);
        socket.inject(stream + at, static_cast<uint32_t>(chunk));
        at += chunk;
    }
    const std::string text(reinterpret_cast<const char*>(stream), length);
    if (text.find('\r') != std::string::npos || text.find('\0') != std::string::npos || socket.CloseAndDelete())
        return 0;
    std::vector<std::string> expected;
    size_t start = 0;
    for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
        expected.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    if (socket.lines != expected || socket.GetLine() != text.substr(start))
        __builtin_trap();
    return 0;
}
