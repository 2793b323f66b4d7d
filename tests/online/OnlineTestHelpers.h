#pragma once

#include <juce_core/juce_core.h>
#include <plugin/WebAddresses.h>
#include <support/MessagePump.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orvix::test
{
/** A TCP port on 127.0.0.1 that takes connections, reads what comes and never answers: an HTTPS client
    stalls in its TLS set-up, a plain one waits for an answer. What it has read tells a test when a client's
    request is on its way (an HTTPS client sends its first bytes once it has made its TLS set-up, which
    loads the system's certificates and cannot be cut short). */
class MuteTcpListener
{
public:
    MuteTcpListener()
    {
        socket.createListener (0, "127.0.0.1");
        reader = std::thread ([this] { readUntilStopped(); });
    }

    ~MuteTcpListener()
    {
        stopping = true;
        reader.join();
    }

    juce::String getUrl (const juce::String& scheme, const juce::String& path = "/") const
    {
        return scheme + "://127.0.0.1:" + juce::String (socket.getBoundPort()) + path;
    }

    /** Bytes read from all clients so far. [any thread] */
    int getBytesReceived() const noexcept { return bytesReceived.load(); }

private:
    void readUntilStopped()
    {
        std::vector<std::unique_ptr<juce::StreamingSocket>> connections;
        char buffer[4096];
        while (! stopping)
        {
            if (socket.waitUntilReady (true, 20) == 1)
                if (auto* connection = socket.waitForNextConnection())
                    connections.emplace_back (connection);
            for (auto it = connections.begin(); it != connections.end();)
            {
                auto closed = false;
                while (! closed && (*it)->waitUntilReady (true, 0) == 1)
                {
                    const auto numRead = (*it)->read (buffer, (int) sizeof (buffer), false);
                    closed = numRead <= 0; // ready with nothing to read: the client has gone
                    bytesReceived += juce::jmax (0, numRead);
                }
                it = closed ? connections.erase (it) : std::next (it);
            }
        }
    }

    juce::StreamingSocket socket;
    std::atomic<bool> stopping { false };
    std::atomic<int> bytesReceived { 0 };
    std::thread reader;
};

/** Replaces the product's web address table for its lifetime. */
class ScopedWebAddresses
{
public:
    explicit ScopedWebAddresses (const orvix::product::WebAddresses& addresses)
        : previous (orvix::product::getWebAddresses())
    {
        orvix::product::setWebAddresses (addresses);
    }
    ~ScopedWebAddresses() { orvix::product::setWebAddresses (previous); }

private:
    orvix::product::WebAddresses previous;
};
} // namespace orvix::test
