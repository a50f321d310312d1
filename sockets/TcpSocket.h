// The IPv4 stream socket: a non-blocking outgoing (or accepted) connection with an input ring,
// an output ring plus a queue of blocks, an optional line mode and formatted sending. Its connect
// can go through a SOCKS4 server, take over a parked connection to the same destination, or wait
// for the local resolver's answer.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "sockets/CircularBuffer.h"
#include "sockets/Socket.h"

// One queued piece of output that did not fit into the output ring.
struct OutputBlock {
    OutputBlock(const void* data, uint32_t length);
    uint32_t Left() const { return length - moved; }
    const uint8_t* Start() const { return bytes.get() + moved; }

    std::unique_ptr<uint8_t[]> bytes;
    uint32_t length;
    uint32_t moved = 0;
};

class TcpSocket : public Socket {
public:
    static constexpr uint32_t defaultInputSize = 16400;
    static constexpr uint32_t defaultOutputSize = 32768;
    // Longest line the line mode collects; a longer one closes the connection.
    static constexpr size_t maxLineLength = 65536;

    explicit TcpSocket(SocketHandler& handler);
    TcpSocket(SocketHandler& handler, uint32_t inputSize, uint32_t outputSize);

    // Reads at most the input ring's free space; while the ring is full the socket stops
    // reading (read interest off) until its bytes are taken (ReadLine, ConsumeInput).
    void OnRead() override;
    void OnWrite() override;
    void OnSocks4Connect() override;
    void OnSocks4ConnectFailed() override;
    bool OnSocks4Read() override;
    void ReadLine() override;
    void OnResolved(int32_t id, uint32_t address, uint16_t port) override;

    // Queues bytes for sending; nothing while the socket is not Ready.
    virtual void SendBuf(const void* data, int32_t length);
    // Every received chunk, before it enters the input ring.
    virtual void OnRawData(const uint8_t* data, int32_t length);

    // Starts a connection (not registered: the caller adds the socket when this is true).
    bool Open(uint32_t address, uint16_t port, bool skipSocks4 = false);
    // By name: through the local resolver when it is enabled and the text is not dotted.
    bool Open(const std::string& host, uint16_t port);
    void Send(const std::string& text);
    // printf-style; the text may be of any length.
    void Sendf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Takes n bytes of received input (into destination unless null); resumes reading.
    bool ConsumeInput(void* destination, uint32_t n);
    const CircularBuffer& GetInput() const { return m_ibuf; }
    const CircularBuffer& GetOutput() const { return m_obuf; }
    size_t GetOutputBlockCount() const { return m_mes.size(); }
    const std::string& GetLine() const { return m_line; }
    int32_t GetSocks4State() const { return m_socks4State; }
    void SetResolverJobId(int32_t id) { m_resolverId = id; }

protected:
    // The received bytes not yet taken; subclasses may consume or inject bytes here.
    CircularBuffer& InputBuffer() { return m_ibuf; }

private:
    // Moves queued blocks into the output ring while it has room.
    void Refill();
    // Back to reading once the input ring has room again.
    void ResumeReading();
    // Appends text to the line being collected; false (socket closing) past maxLineLength.
    bool AppendLine(const char* text);

    CircularBuffer m_ibuf;
    CircularBuffer m_obuf;
    std::string m_line;
    std::list<std::unique_ptr<OutputBlock>> m_mes;
    int32_t m_socks4State = 0;
    uint8_t m_socks4Version = 0;
    uint8_t m_socks4Code = 0;
    uint16_t m_socks4Port = 0;
    uint32_t m_socks4Address = 0;
    int32_t m_resolverId = 0;
    bool m_readPaused = false;
};
