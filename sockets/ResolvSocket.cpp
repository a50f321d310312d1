// Both ends of the local resolver's line protocol.
#include "sockets/ResolvSocket.h"

#include <algorithm>
#include <cstdio>

#include "sockets/SocketHandler.h"
#include "sockets/Tokenizer.h"

// Speaks both ends of a text protocol, with m_server choosing the end in OnLine. A client sends
// its query in OnConnect, so its host must be set before that, and then waits for an address line.
// An accepted socket stores the query in OnLine and asks to be detached; OnDetached does the
// look-up, sends the answer and closes.
ResolvSocket::ResolvSocket(SocketHandler& handler, Socket* requester)
    : TcpSocket(handler), m_requester(requester)
{
    SetLineProtocol(true);
}

ResolvSocket::~ResolvSocket()
{
    // The handler's list holds plain pointers, so a destroyed socket must not stay in it.
    std::erase(Handler().m_resolving, this);
}

void ResolvSocket::OnConnect()
{
    Send("gethostbyname " + m_resolvHost + "\n");
}

void ResolvSocket::OnAccept()
{
    m_server = true;
}

void ResolvSocket::OnLine(const std::string& line)
{
    Tokenizer words(line, ":");
    if (m_server) {
        m_query = words.NextWord();
        m_data = words.Rest();
        // The answer is made only in OnDetached, so a socket that cannot detach would never reply
        // and is closed instead.
        if (!SetDetach())
            SetCloseAndDelete(true);
        return;
    }
    const std::string key = words.NextWord();
    const std::string value = words.Rest();
    if (key == "A" && m_requester != nullptr) {
        uint32_t address = 0;
        // An address that does not convert is still reported, as 0, so the requester gets its
        // answer.
        if (!u2ip(value, address))
            address = 0;
        Socket* requester = m_requester;
        // Cleared before the call, so that further address lines are ignored and the requester is
        // called only once.
        m_requester = nullptr;
        std::erase(Handler().m_resolving, this);
        requester->OnResolved(m_resolvId, address, m_resolvPort);
    }
}

void ResolvSocket::OnDetached()
{
    if (m_query == "gethostbyname") {
        mvHostEntry entry;
        if (netGetHostByName(m_data, entry)) {
            Send("Name: " + entry.name + "\n");
            for (const std::string& alias : entry.aliases)
                Send("Alias: " + alias + "\n");
            Send("AddrType: " + std::to_string(entry.addressType) + "\n");
            Send("Length: " + std::to_string(entry.addressLength) + "\n");
            for (uint32_t address : entry.addresses) {
                std::string text;
                l2ip(address, text);
                Send("A: " + text + "\n");
            }
            Send("\n");
        } else {
            Send("Failed\n");
            Send("\n");
        }
    } else if (m_query == "gethostbyaddr") {
        Send("Not Implemented\n\n");
    } else {
        LogError("OnDetached", 0, "Unknown query type: " + m_query, 0);
        Send("Unknown\n\n");
    }
    // A connection serves one query, whatever its outcome.
    SetCloseAndDelete(true);
}
