// Helpers for the sockets layer's tests: a log that records every line, name services that answer
// from a table and count their calls, loopback port blocks, bounded waits, and a fake SOCKS4
// proxy that answers from a script and never connects onward. Everything stays on 127.0.0.1.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mvNet.h"
#include "sockets/SocketHandler.h"

struct mvLogLine {
    Socket* socket = nullptr;
    std::string call;
    int32_t code = 0;
    std::string text;
    int32_t level = 0;

    // (call, code, text, level): what tests compare.
    std::tuple<std::string, int32_t, std::string, int32_t> tuple() const { return {call, code, text, level}; }
};

class mvCapturingLog : public StdLog {
public:
    void Error(SocketHandler& handler, Socket* socket, const std::string& call, int32_t code,
               const std::string& text, int32_t level) override;

    // The lines' tuples, in order.
    std::vector<std::tuple<std::string, int32_t, std::string, int32_t>> tuples() const;
    size_t count(const std::string& call) const;
    void clear() { lines.clear(); }

    std::vector<mvLogLine> lines;
};

using mvLogTuple = std::tuple<std::string, int32_t, std::string, int32_t>;

// Name services from a table: names map to entries, anything else is not found. Counts calls;
// the protocols database can be made to look missing.
class mvFakeNameServices : public mvNameServices {
public:
    mvFakeNameServices();
    ~mvFakeNameServices() override;

    int32_t hostByName(const std::string& name, mvHostEntry& entry) override;
    int32_t hostByAddress(uint32_t address, std::string& name) override;
    bool localHostName(std::string& name) override;
    bool protocolFromDatabase(const std::string& name, int32_t& protocol) override;

    std::map<std::string, mvHostEntry> hosts;
    std::string localName = "testhost";
    bool protocolsDatabase = true;
    int lookups = 0;
};

// The address of a dotted text, in network order.
uint32_t ipOf(const std::string& dotted);

// A handler with a capturing log.
struct mvSocketFixture : ::testing::Test {
    mvCapturingLog log;
    SocketHandler handler{&log};
    const uint32_t loopback = ipOf("127.0.0.1");
};

// count consecutive UDP ports held on 127.0.0.1 (no address reuse), so nothing else can bind
// them; the first port is ports().front(). Closes them when destroyed.
class mvHeldPorts {
public:
    explicit mvHeldPorts(int count);
    ~mvHeldPorts();
    mvHeldPorts(const mvHeldPorts&) = delete;
    mvHeldPorts& operator=(const mvHeldPorts&) = delete;

    uint16_t first() const { return m_first; }
    // Frees the ports from index on (the block stays reserved for nobody: tests use it at once).
    void release(int from);

private:
    uint16_t m_first = 0;
    std::vector<int32_t> m_handles;
};

// A free port on 127.0.0.1 for type (the kernel's choice; free again when this returns).
uint16_t freeLoopbackPort(int32_t type);

// Runs Select(0, 10 ms) passes until done() or the pass budget is spent; done()'s last value.
bool pumpUntil(SocketHandler& handler, const std::function<bool()>& done, int passes = 300);

// A blocking loopback peer for stream tests: listens on 127.0.0.1 at a free port.
class mvLoopbackListener {
public:
    mvLoopbackListener();
    ~mvLoopbackListener();
    mvLoopbackListener(const mvLoopbackListener&) = delete;
    mvLoopbackListener& operator=(const mvLoopbackListener&) = delete;

    uint16_t port() const { return m_port; }
    // Accepts one connection, waiting at most 3 s; false when none came.
    bool accept();
    // Waits (at most 3 s) for n bytes from the accepted connection.
    std::string receive(size_t n);
    // Whatever has arrived within the wait (ms).
    std::string receiveAvailable(int milliseconds);
    void send(const std::string& bytes);
    void closePeer();
    bool peerOpen() const { return m_peer != INVALID_SOCKET; }

private:
    int32_t m_listener = INVALID_SOCKET;
    int32_t m_peer = INVALID_SOCKET;
    uint16_t m_port = 0;
};
