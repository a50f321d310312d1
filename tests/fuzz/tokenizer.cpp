// Tokenizer operations and dotted-address conversion on arbitrary text: no crash, no hang, no
// out-of-bounds access, and every dotted text converts without a look-up.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "mvFuzzNameServices.h"
#include "platform/mvNet.h"
#include "sockets/Socket.h"
#include "sockets/SocketHandler.h"
#include "sockets/Tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static mvFuzzNameServices names;
    setNameServices(&names);
    // Byte 0: mode and quote; byte 1: how many operation codes follow; then the codes; the rest
    // is the text, whose first byte up to a ';' gives the separators.
    const uint8_t control = data[0];
    const size_t opCount = std::min<size_t>(data[1], size - 2);
    const uint8_t* ops = data + 2;
    const std::string rest(reinterpret_cast<const char*>(data + 2 + opCount), size - 2 - opCount);
    const size_t cut = rest.find(';');
    const std::string separators = cut == std::string::npos ? "" : rest.substr(0, std::min<size_t>(cut, 4));
    const std::string text = cut == std::string::npos ? rest : rest.substr(cut + 1);

    Tokenizer t = (control & 1) != 0 ? Tokenizer(text, separators, 1) : Tokenizer(text, separators);
    if ((control & 2) != 0)
        t.SetQuote(static_cast<char>(control >> 2));
    std::string out;
    for (size_t i = 0; i < opCount; ++i) {
        switch (ops[i] % 8) {
        case 0: t.NextWord(); break;
        case 1: t.NextNumber(); break;
        case 2: t.Rest(out); break;
        case 3: t.NextName(out); break;
        case 4: t.NextWordPadded(out, separators, ops[i] / 8); break;
        case 5: t.NextWordLength(); break;
        case 6: t.RestLength(); break;
        default: t.NextLine(); break;
        }
        if (t.LastWord().size() > text.size())
            __builtin_trap();
    }

    SocketHandler handler;
    Socket socket(handler);
    uint32_t address = 0;
    const int before = names.lookups;
    const bool converted = socket.u2ip(text, address);
    if (Socket::IsDottedText(text) && (!converted || names.lookups != before))
        __builtin_trap();
    std::string dotted;
    socket.l2ip(address, dotted);
    uint32_t back = 0;
    if (!socket.u2ip(dotted, back) || back != address)
        __builtin_trap();
    return 0;
}
