#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

namespace cmn
{
/** A small value that one thread publishes and other threads read whole without a lock: a copy guarded by a
    sequence count. The writer never waits; a reader tries again only while a publication is under way, so it
    sees the value before or the value after it, never a mix of both. For the few numbers a drawing thread
    reads every frame (sizes, insets, ranges).
    publish: [one thread at a time, the owner's]; read: [any thread] */
template <typename Value>
class PublishedSnapshot
{
    static_assert (std::is_trivially_copyable_v<Value>, "the value is copied word by word");

public:
    PublishedSnapshot() noexcept
        : PublishedSnapshot (Value {}) {}
    explicit PublishedSnapshot (const Value& initial) noexcept { publish (initial); }

    void publish (const Value& value) noexcept
    {
        Words words {};
        std::memcpy (words.data(), &value, sizeof (Value));

        // Odd while the words change. Each word is released after the odd count: a reader that takes a new
        // word also sees the count move, and reads again.
        const auto count = sequence.load (std::memory_order_relaxed);
        sequence.store (count + 1, std::memory_order_relaxed);
        for (size_t i = 0; i < numWords; ++i)
            stored[i].store (words[i], std::memory_order_release);
        sequence.store (count + 2, std::memory_order_release);
    }

    Value read() const noexcept
    {
        Words words {};
        for (;;)
        {
            const auto before = sequence.load (std::memory_order_acquire);
            if ((before & 1u) == 0)
            {
                for (size_t i = 0; i < numWords; ++i)
                    words[i] = stored[i].load (std::memory_order_acquire);
                if (sequence.load (std::memory_order_relaxed) == before)
                    break;
            }
            std::this_thread::yield(); // a publication is a few stores: it ends at once
        }

        Value value;
        std::memcpy (static_cast<void*> (&value), words.data(), sizeof (Value)); // trivially copyable: asserted above
        return value;
    }

private:
    static constexpr size_t numWords = (sizeof (Value) + sizeof (std::uint32_t) - 1) / sizeof (std::uint32_t);
    using Words = std::array<std::uint32_t, numWords>;

    std::atomic<std::uint32_t> sequence { 0 };
    std::array<std::atomic<std::uint32_t>, numWords> stored {};
};
} // namespace cmn
