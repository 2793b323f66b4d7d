/*
 * Keeps a process-wide table from owner to a callback that reports whether the owner's context is
 * starting, and serves the message loop in short slices until the other owners' callbacks all
 * report false or the time limit passes.
 */
#include "GLContextStartups.h"

#include <map>
#include <mutex>

namespace juce
{
namespace
{
// Editors may be built on a host's thread while it holds the message manager lock, so the list has a lock.
std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

std::map<const void*, std::function<bool()>>& registry()
{
    static std::map<const void*, std::function<bool()>> entries;
    return entries;
}

bool anotherIsStarting (const void* owner)
{
    const std::lock_guard<std::mutex> lock (registryLock());
    // The callbacks run with the registry lock held, and std::mutex is not recursive, so a
    // callback must not call add or remove.
    for (const auto& [other, isStarting] : registry())
        if (other != owner && isStarting())
            return true;
    return false;
}
} // namespace

void GLContextStartups::add (const void* owner, std::function<bool()> isStarting)
{
    const std::lock_guard<std::mutex> lock (registryLock());
    registry()[owner] = std::move (isStarting);
}

void GLContextStartups::remove (const void* owner)
{
    const std::lock_guard<std::mutex> lock (registryLock());
    registry().erase (owner);
}

void GLContextStartups::waitForOtherStartups (const void* owner)
{
    auto* messageManager = MessageManager::getInstance();
    const auto giveUpAt = Time::getMillisecondCounter() + (uint32) startupWaitLimitMs;
    // The lock is free between polls, so messages dispatched here can add or remove owners.
    while (anotherIsStarting (owner) && Time::getMillisecondCounter() < giveUpAt)
        messageManager->runDispatchLoopUntil (2);
}
} // namespace juce
