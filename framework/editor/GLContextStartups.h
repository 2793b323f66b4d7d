#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
/** Keeps OpenGL context start-ups and tear-downs of all editors in the process apart.

    JUCE 7.0.5 starts every OpenGL context of the process on one shared OpenGL thread, and each start-up
    loads the GL entry points there (juce::gl::loadFunctions), rewriting process-wide function pointers.
    A context is torn down on the message thread (OpenGLContext::detach), calling through those same
    pointers. A tear-down therefore waits until no other context is part-way through its start-up; since
    start-ups are only ever requested from the message thread, none begins while the tear-down runs.

    Every function: [message thread, or message manager locked]. */
struct GLContextStartups
{
    /** Enters an owner's context. isStarting tells whether the context has been attached and its start-up
        on the OpenGL thread has not finished yet. */
    static void add (const void* owner, std::function<bool()> isStarting);
    static void remove (const void* owner);

    /** Serves the message loop until no context but the owner's is starting (the shared thread may need the
        message thread meanwhile), or a start-up that never finishes (a context the driver cannot make) has
        been waited for long enough. Call it right before tearing the owner's context down, with nothing
        between the two that serves the message loop. */
    static void waitForOtherStartups (const void* owner);

    static constexpr int startupWaitLimitMs = 2000;
};
} // namespace juce
