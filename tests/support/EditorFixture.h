#pragma once

#include "MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace orvix::test
{
/** A top-level window on the display that shows one processor's editor, as a host's plug-in window does. */
class EditorWindow
{
public:
    /** Asks the processor for its editor and shows it in a new window at the given screen position. */
    EditorWindow (juce::AudioProcessor& processor, juce::Point<int> position = { 40, 40 });
    /** Closes the window; the editor is deleted the way a host deletes it. */
    ~EditorWindow();

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    juce::Component& getWindow() noexcept { return window; }

    /** Deletes the editor now (a host closing the plug-in window); true when it took less than the limit, a
        watchdog for a close that hangs (four times the limit ends the process). */
    bool close (int timeoutMs = 15000);

    /** Raises the window and returns its pixels as the display server holds them; invalid when they can't be
        read. Call it in a pumping loop: pixels the window had hidden appear with the next frames. */
    juce::Image readBack();

private:
    juce::AudioProcessor& processor;
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** The pixels of a component's window (with the OpenGL windows inside it) as the display server holds them,
    after raising it; invalid when they can't be read. */
juce::Image readBackWindow (juce::Component& topLevel);

/** The windows inside a component's window (an OpenGL context's among them). */
std::vector<unsigned long> getChildWindows (juce::Component& topLevel);

/** Whether JUCE still ties a window to one of its window objects: the window system's news of that window
    (an expose, its destruction) is handed to that object. */
bool isTiedToAWindowObject (unsigned long window);

/** Feeds the processor blocks of a steady sine from a thread of its own, at about the pace of real audio. */
class AudioFeeder : private juce::Thread
{
public:
    AudioFeeder (juce::AudioProcessor& processor, double sampleRate = 48000.0, int blockSize = 512, float levelDb = -12.0f);
    ~AudioFeeder() override;

    /** Blocks processed so far. */
    int getBlockCount() const noexcept { return blocks.load(); }
    /** Waits (pumping the message loop) until at least count more blocks went through. */
    bool waitForBlocks (int count, int timeoutMs = 5000);

private:
    void run() override;

    juce::AudioProcessor& processor;
    const double sampleRate;
    const int blockSize;
    const float amplitude;
    std::atomic<int> blocks { 0 };
};
} // namespace orvix::test
