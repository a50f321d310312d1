// The base of every socket: one IPv4 handle, the flags that drive its handler's select loop, the
// hooks the loop calls, host text <-> address conversion and graceful closing. Every failure is
// one line to the handler's log; nothing throws.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mvNet.h"

class SocketHandler;
class SocketThread;

// The text of a failed system call's log line: "Winsock error code: <code>".
std::string WinsockErrorText(int32_t code);

class Socket {
public:
    // Copies the handler's SOCKS4 server, port and user id; creates no handle. A socket never
    // outlives its handler.
    explicit Socket(SocketHandler& handler);
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    // Closes a handle still open unless retain is set (a parked connection took it over) and
    // leaves its handler's registry.
    virtual ~Socket();

    // Hooks, in the order the select loop knows them.
    virtual Socket* Create();
    virtual void Init();
    // Shutdown, a last read of what is pending, close; 0 or -1 from the close, 0 without handle.
    virtual int32_t Close();
    virtual void OnRead();
    virtual void OnWrite();
    virtual void OnException();
    virtual void OnDelete();
    virtual void OnConnect();
    virtual void OnAccept();
    virtual void OnLine(const std::string& line);
    virtual void OnNegotiated();
    virtual void OnConnectFailed();
    virtual void OnOptions(int32_t family, int32_t type, int32_t protocol, int32_t handle);
    virtual void OnSocks4Connect();
    virtual void OnSocks4ConnectFailed();
    virtual bool OnSocks4Read();
    virtual void OnNegotiateConnect();
    virtual void OnNegotiateAccept();
    virtual bool CheckConnect();
    virtual void ReadLine();
    virtual bool Negotiate();
    virtual bool NegotiatePending();
    virtual void OnDetached();
    virtual uint16_t GetPort();
    virtual void OnResolved(int32_t id, uint32_t address, uint16_t port);

    // A new IPv4 handle of the type (MV_SOCK_STREAM, MV_SOCK_DGRAM) and protocol name ("" is
    // protocol 0), or -1. The caller stores it with SetSocket.
    int32_t CreateSocket(int32_t type, const std::string& protocol);
    // Stores the handle. A registered socket whose handle changes moves to the new handle in its
    // handler's registry at once; one whose handle closes leaves the registry and interest lists.
    void SetSocket(int32_t handle);
    int32_t GetSocket() const { return m_socket; }
    SocketHandler& Handler() const { return m_handler; }

    void SetDeleteByHandler(bool on) { m_deleteByHandler = on; }
    bool DeleteByHandler() const { return m_deleteByHandler; }
    void SetCloseAndDelete(bool on) { m_closeAndDelete = on; }
    bool CloseAndDelete() const { return m_closeAndDelete; }
    // Also stamps the connect start with the calendar clock.
    void SetConnecting(bool on);
    bool Connecting() const { return m_connecting; }
    int64_t GetConnectStart() const { return m_connectStart; }
    void SetLineProtocol(bool on) { m_lineProtocol = on; }
    bool LineProtocol() const { return m_lineProtocol; }
    void SetNegotiating(bool on) { m_negotiating = on; }
    bool Negotiating() const { return m_negotiating; }
    void SetNegotiatePending(bool on) { m_negotiatePending = on; }
    bool IsNegotiatePending() const { return m_negotiatePending; }
    void SetNegotiateMode(bool on) { m_negotiateMode = on; }
    bool NegotiateMode() const { return m_negotiateMode; }
    void SetIsClient() { m_isClient = true; }
    bool IsClient() const { return m_isClient; }
    // Effective only on a client connection.
    void SetRetain();
    bool Retain() const { return m_retain; }
    void SetLost() { m_lost = true; }
    bool Lost() const { return m_lost; }
    void SetCallOnConnect(bool on) { m_callOnConnect = on; }
    bool CallOnConnect() const { return m_callOnConnect; }
    void SetReuse(bool on) { m_reuse = on; }
    void SetKeepalive(bool on) { m_keepalive = on; }
    void SetSocks4(bool on) { m_socks4 = on; }
    bool Socks4() const { return m_socks4; }
    int32_t GetConnectTimeout() const { return m_connectTimeout; }
    void SetParent(Socket* parent) { m_parent = parent; }
    Socket* GetParent() const { return m_parent; }
    void SetIpv6(bool on) { m_ipv6 = on; }
    bool IsIpv6() const { return m_ipv6; }
    int32_t GetType() const { return m_type; }
    const std::string& GetProtocol() const { return m_protocol; }

    void SetDestinationAddress(uint32_t address) { m_destinationAddress = address; }
    uint32_t GetDestinationAddress() const { return m_destinationAddress; }
    void SetDestinationPort(uint16_t port) { m_destinationPort = port; }
    uint16_t GetDestinationPort() const { return m_destinationPort; }

    uint32_t GetSocks4Host() const { return m_socks4Host; }
    uint16_t GetSocks4Port() const { return m_socks4Port; }
    const std::string& GetSocks4Userid() const { return m_socks4Userid; }
    // Through u2ip; the address stays when the text does not convert.
    void SetSocks4Host(const std::string& host);

    // Handle valid, not connecting and not asked to close.
    bool Ready() const;
    bool SetNonblocking(bool on);
    bool SetNonblocking(bool on, int32_t handle);

    void SetRemoteAddress(const mvSockAddr& address, int32_t length);
    void GetRemoteAddress(mvSockAddr& address, int32_t& length) const;
    uint32_t GetRemoteIP4();
    uint16_t GetRemotePort() const;
    std::string GetRemoteAddressText();
    // The peer's name by reverse look-up, or its dotted text when there is none.
    std::string GetRemoteHostname();

    // True when every character is a decimal digit or '.': such texts convert without look-up.
    static bool IsDottedText(const std::string& host);
    // Host text to address (network order): dotted texts directly, names by look-up. out is
    // written only on success.
    bool u2ip(const std::string& host, uint32_t& out);
    // Address to dotted text.
    void l2ip(uint32_t ip, std::string& out);

    // The interest of this socket's handle in the lists of the handler that serves it.
    void SetFds(bool read, bool write, bool error);

    // Asks to be served by a handler of its own: only for a handler-owned socket not yet
    // detached.
    bool SetDetach();
    bool IsDetach() const { return m_detach; }
    bool IsDetached() const { return m_detached; }
    void SetDetached(bool on) { m_detached = on; }
    // Makes the socket's detach thread and releases it to the handler that runs it.
    void DetachSocket();
    SocketThread* GetDetachThread() const { return m_detachThread; }

    // Takes over the other socket's handle, type, protocol, destination and peer record.
    void CopyConnection(Socket& other);
    // Asks the local resolver for host; the answer comes to OnResolved. The job id.
    int32_t Resolve(const std::string& host, uint16_t port);

protected:
    void LogError(const std::string& call, int32_t code, const std::string& text, int32_t level);
    // The handler whose lists and registry hold this socket now (its own handler, or the
    // private handler of a detached socket).
    SocketHandler& Loop() const;

private:
    friend class SocketHandler;

    SocketHandler& m_handler;
    SocketHandler* m_servedBy = nullptr; // the handler whose registry holds the socket
    int32_t m_socket = INVALID_SOCKET;
    bool m_deleteByHandler = false;
    bool m_closeAndDelete = false;
    bool m_connecting = false;
    int64_t m_connectStart = 0;
    bool m_lineProtocol = false;
    bool m_negotiating = false;
    bool m_detach = false;
    bool m_detached = false;
    SocketThread* m_detachThread = nullptr;
    bool m_ipv6 = false;
    mvSockAddr m_remote{};
    int32_t m_remoteLength = 0;
    Socket* m_parent = nullptr;
    int32_t m_type = 0;
    std::string m_protocol;
    bool m_isClient = false;
    uint32_t m_destinationAddress = 0;
    uint16_t m_destinationPort = 0;
    bool m_retain = false;
    bool m_lost = false;
    bool m_callOnConnect = false;
    bool m_reuse = true;
    bool m_keepalive = true;
    bool m_socks4 = false;
    uint32_t m_socks4Host = 0;
    uint16_t m_socks4Port = 0;
    std::string m_socks4Userid;
    int32_t m_connectTimeout = 5;
    bool m_negotiateMode = false;
    bool m_negotiatePending = false;
};
