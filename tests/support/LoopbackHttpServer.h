#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

namespace orvix::test
{
/** A tiny HTTP server on 127.0.0.1 at a free port, answering every request with one canned reply
    on its own thread and counting the requests. The reply can also trickle its body slowly or
    never come, to test time-outs and cancelling. */
class LoopbackHttpServer : private juce::Thread
{
public:
    enum class Mode
    {
        answer,  ///< headers and body at once, then close
        trickle, ///< headers at once, then the body one byte every 100 ms
        silent   ///< read the request, never answer, keep the connection open
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    int getPort() const noexcept { return port; }
    /** http://127.0.0.1:port followed by the path. */
    juce::String getUrl (const juce::String& path = "/") const;

    /** The reply for the following requests; extra header lines end with "\r\n". */
    void setReply (int status, const juce::MemoryBlock& body, const juce::String& extraHeaders = {}, Mode mode = Mode::answer);
    void setReply (int status, const juce::String& body, const juce::String& extraHeaders = {}, Mode mode = Mode::answer);

    /** Requests whose head was read completely. */
    int getRequestCount() const noexcept { return requestCount.load(); }
    /** Bytes of body sent so far (all replies). */
    juce::int64 getBodyBytesSent() const noexcept { return bodyBytesSent.load(); }

    /** A port on 127.0.0.1 that nothing listens on. */
    static int findClosedPort();

private:
    void run() override;
    void serve (juce::StreamingSocket& connection);
    bool sendAll (juce::StreamingSocket& connection, const void* data, size_t size);

    juce::StreamingSocket listener;
    int port = 0;

    std::mutex replyLock;
    juce::MemoryBlock replyHead, replyBody;
    Mode replyMode = Mode::answer;

    std::atomic<int> requestCount { 0 };
    std::atomic<juce::int64> bodyBytesSent { 0 };
};
} // namespace orvix::test
