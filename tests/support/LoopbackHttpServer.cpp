/*
 * Serves canned HTTP replies to tests from one background thread. The thread polls the listener,
 * takes connections one at a time, reads each request up to the blank line that ends its head,
 * then sends the reply that is set at that moment. setReply may be called from the test while the
 * thread runs: the reply's head, body and mode change together under replyLock, while the two
 * counters are atomics that can be read without it.
 */
#include "LoopbackHttpServer.h"

#include <sys/socket.h>

namespace orvix::test
{
LoopbackHttpServer::LoopbackHttpServer()
    : juce::Thread ("loopback_http")
{
    if (listener.createListener (0, "127.0.0.1"))
        port = listener.getBoundPort();
    jassert (port > 0);
    // Set before the thread starts, so that even the first request finds a complete reply.
    setReply (404, juce::String());
    startThread();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    signalThreadShouldExit();
    // The thread has to end before the listener closes, because run() polls it; the 20 ms waits
    // let the loops notice the exit flag.
    stopThread (10000);
    listener.close();
}

juce::String LoopbackHttpServer::getUrl (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

void LoopbackHttpServer::setReply (int status, const juce::MemoryBlock& body, const juce::String& extraHeaders, Mode mode)
{
    juce::String head;
    // The last "\r\n" is the blank line that ends the head, so extra headers have to bring their
    // own line ends. Content-Length gives the full body size in every mode.
    head << "HTTP/1.1 " << status << " Canned\r\n"
         << "Content-Type: application/json\r\n"
         << "Content-Length: " << (juce::int64) body.getSize() << "\r\n"
         << "Connection: close\r\n"
         << extraHeaders << "\r\n";

    const std::lock_guard<std::mutex> guard (replyLock);
    replyHead = juce::MemoryBlock (head.toRawUTF8(), head.getNumBytesAsUTF8());
    replyBody = juce::MemoryBlock (body); // copy-assigning an empty block hands memcpy a null pointer
    replyMode = mode;
}

void LoopbackHttpServer::setReply (int status, const juce::String& body, const juce::String& extraHeaders, Mode mode)
{
    // Counts UTF-8 bytes, not characters: a body of one "é" is announced as length 2.
    setReply (status, juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()), extraHeaders, mode);
}

int LoopbackHttpServer::findClosedPort()
{
    juce::StreamingSocket probe;
    probe.createListener (0, "127.0.0.1");
    const auto freePort = probe.getBoundPort();
    probe.close();
    return freePort;
}

void LoopbackHttpServer::run()
{
    while (! threadShouldExit())
    {
        if (listener.waitUntilReady (true, 20) != 1)
            continue;
        // Served inline, so a trickling or silent reply keeps later clients waiting. The
        // connection closes when the pointer goes out of scope.
        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
        if (connection != nullptr)
            serve (*connection);
    }
}

void LoopbackHttpServer::serve (juce::StreamingSocket& connection)
{
    juce::MemoryBlock request;
    // Only idle polls count, and arriving data does not reset them: 200 waits of 20 ms give a
    // client about 4 s of silence in total.
    for (int waits = 0; waits < 200 && ! threadShouldExit();)
    {
        const auto ready = connection.waitUntilReady (true, 20);
        if (ready < 0)
            return;
        if (ready == 0)
        {
            ++waits;
            continue;
        }
        char buffer[1024];
        const auto numRead = connection.read (buffer, (int) sizeof (buffer), false);
        if (numRead <= 0)
            return;
        request.append (buffer, (size_t) numRead);
        // Searches everything read so far, since the blank line may be split between two reads.
        if (request.toString().contains ("\r\n\r\n"))
            break;
    }
    if (! request.toString().contains ("\r\n\r\n"))
        return;
    ++requestCount;

    // Copies the reply and releases the lock before sending, so setReply never waits for a slow
    // client and a reply under way stays as it was.
    std::unique_lock<std::mutex> guard (replyLock);
    const juce::MemoryBlock head (replyHead), body (replyBody);
    const auto mode = replyMode;
    guard.unlock();

    if (mode == Mode::silent)
    {
        // Hold the connection until the client gives up or the server stops.
        while (! threadShouldExit())
        {
            const auto ready = connection.waitUntilReady (true, 20);
            char buffer[256];
            if (ready < 0 || (ready > 0 && connection.read (buffer, (int) sizeof (buffer), false) <= 0))
                return;
        }
        return;
    }

    if (! sendAll (connection, head.getData(), head.getSize()))
        return;

    if (mode == Mode::answer)
    {
        // Here the body counts only once it has been sent whole; a trickled body counts byte by
        // byte.
        if (sendAll (connection, body.getData(), body.getSize()))
            bodyBytesSent += (juce::int64) body.getSize();
        return;
    }

    for (size_t i = 0; i < body.getSize() && ! threadShouldExit(); ++i)
    {
        if (! sendAll (connection, static_cast<const char*> (body.getData()) + i, 1))
            return;
        ++bodyBytesSent;
        wait (100);
    }
}

bool LoopbackHttpServer::sendAll (juce::StreamingSocket& connection, const void* data, size_t size)
{
    // send() with MSG_NOSIGNAL: a client that hung up must not raise SIGPIPE in the test program.
    const auto* bytes = static_cast<const char*> (data);
    // send() may take only part of the data, so the rest is offered again; an empty body succeeds
    // without a call.
    while (size > 0)
    {
        const auto sent = ::send (connection.getRawSocketHandle(), bytes, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= (size_t) sent;
    }
    return true;
}
} // namespace orvix::test
