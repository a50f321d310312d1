// Thread flags, the detached socket's private handler and the local resolve server.
#include "sockets/Thread.h"

#include "platform/mvNet.h"
#include "sockets/ListenSocket.h"
#include "sockets/ResolvSocket.h"
#include "sockets/SocketHandler.h"

namespace {

// Keeps the run and release flags of a thread and drives private socket handlers in passes.
// StartThread polls until release is set, then calls Run, which in both subclasses is Begin
// followed by one-second Step calls. Begin creates the handler that Step selects on; without a
// handler, Step does nothing. Waiting is a select with no socket sets, so only its timeout counts.
void wait100ms()
{
    netSelect(nullptr, nullptr, nullptr, 0, 100000);
}

} // namespace

Thread::Thread(bool release) : m_release(release) {}

Thread::~Thread()
{
    if (m_running) {
        m_running = false;
        m_release = true;
        wait100ms();
    }
}

void Thread::StartThread(Thread& thread)
{
    while (thread.m_running && !thread.m_release)
        wait100ms();
    if (thread.m_running)
        thread.Run();
    thread.m_running = false;
}

SocketThread::SocketThread(Socket& socket) : Thread(false), m_socket(&socket) {}

// Defined here because the header only forward-declares SocketHandler, and unique_ptr needs the
// complete type to delete it.
SocketThread::~SocketThread() = default;

void SocketThread::Begin()
{
    m_started = true;
    m_handler = std::make_unique<SocketHandler>();
    m_handler->SetSlave(true);
    m_handler->Add(*m_socket);
    m_socket->OnDetached();
}

bool SocketThread::Step(int32_t seconds, int32_t microseconds)
{
    if (m_handler == nullptr)
        return false;
    m_handler->Select(seconds, microseconds);
    // The pass may have dropped the last socket; the handler then goes at once, and later calls
    // end at the null check above.
    if (m_handler->GetCount() > 0)
        return true;
    m_handler.reset();
    return false;
}

void SocketThread::CloseSockets()
{
    if (m_handler == nullptr)
        return;
    m_handler->SetSlave(false);
    m_handler.reset();
}

void SocketThread::Run()
{
    Begin();
    while (Step(1, 0)) {
    }
}

ResolvServer::ResolvServer(uint16_t port) : Thread(true), m_port(port) {}

ResolvServer::~ResolvServer()
{
    m_listener.reset();
    m_handler.reset();
}

bool ResolvServer::Begin()
{
    // The old listener was built on the old handler, so it must go before that handler is
    // replaced.
    m_listener.reset();
    m_handler = std::make_unique<SocketHandler>();
    auto listener = std::make_unique<ListenSocket<ResolvSocket>>(*m_handler);
    if (listener->Bind("127.0.0.1", m_port, 3) != 0) {
        listener.reset();
        m_handler.reset();
        return false;
    }
    m_handler->Add(*listener);
    // Moving the pointer leaves the listener at its address, so the reference given to Add stays
    // valid.
    m_listener = std::move(listener);
    return true;
}

void ResolvServer::Step(int32_t seconds, int32_t microseconds)
{
    if (m_handler != nullptr)
        m_handler->Select(seconds, microseconds);
}

void ResolvServer::Run()
{
    if (Begin()) {
        while (!m_quit && IsRunning())
            Step(1, 0);
        SetRunning(false);
    }
    m_listener.reset();
    m_handler.reset();
}
