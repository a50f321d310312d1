// The thread wrapper and the two kinds of work meant for threads of their own: a detached socket
// served by a private handler, and the local resolve server. No operating-system thread is ever
// started: a Thread only holds its flags, and the socket handler runs detached sockets itself
// (see SocketHandler).
#pragma once

#include <cstdint>
#include <memory>

class Socket;
class SocketHandler;

class Thread {
public:
    explicit Thread(bool release);
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // While running is set (always, since no thread runs): clears it, sets release and waits
    // 100 ms.
    virtual ~Thread();
    virtual void Run() = 0;

    bool IsRunning() const { return m_running; }
    void SetRunning(bool on) { m_running = on; }
    bool IsReleased() const { return m_release; }
    void SetRelease(bool on) { m_release = on; }

    // What a started thread would run: wait (100 ms steps) until released, then Run.
    static void StartThread(Thread& thread);

private:
    bool m_running = true;
    bool m_release;
};

// Serves one detached socket with a private slave handler: Begin registers it and calls
// OnDetached, each Step is one pass, until the private handler has no socket left.
class SocketThread : public Thread {
public:
    explicit SocketThread(Socket& socket);
    ~SocketThread() override;
    // Begin, one pass of 1 s, more while sockets are left, then the private handler goes.
    void Run() override;

    void Begin();
    bool Started() const { return m_started; }
    // One pass of the private handler; false once it serves nothing (the handler is gone then).
    bool Step(int32_t seconds, int32_t microseconds);
    // Closes what the private handler still holds and deletes the sockets it owns.
    void CloseSockets();

private:
    Socket* m_socket;
    bool m_started = false;
    std::unique_ptr<SocketHandler> m_handler;
};

// The local resolve server: a private handler with a listener of resolver sockets on 127.0.0.1.
class ResolvServer : public Thread {
public:
    explicit ResolvServer(uint16_t port);
    ~ResolvServer() override;
    // Begin, then passes of 1 s while not told to quit; clears running at the end.
    void Run() override;

    // Binds the listener: false when the port cannot be had.
    bool Begin();
    // One pass of the private handler.
    void Step(int32_t seconds, int32_t microseconds);
    void Quit() { m_quit = true; }
    bool QuitRequested() const { return m_quit; }

private:
    bool m_quit = false;
    uint16_t m_port;
    std::unique_ptr<SocketHandler> m_handler;
    std::unique_ptr<Socket> m_listener;
};
