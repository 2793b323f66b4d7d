#pragma once

#include <juce_core/juce_core.h>
#include <plugin/WebAddresses.h>
#include <support/MessagePump.h>

namespace orvix::test
{
/** A TCP port on 127.0.0.1 whose connections the kernel completes but nobody ever reads or
    answers: an HTTPS client stalls in its TLS set-up, a plain one waits for an answer. */
class MuteTcpListener
{
public:
    MuteTcpListener() { socket.createListener (0, "127.0.0.1"); }
    juce::String getUrl (const juce::String& scheme, const juce::String& path = "/") const
    {
        return scheme + "://127.0.0.1:" + juce::String (socket.getBoundPort()) + path;
    }

private:
    juce::StreamingSocket socket;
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
