#pragma once

#include <cstddef>

namespace orvix::test
{
/** Counts heap allocations made by the current thread while it is alive.

    Used to prove that an audio path allocates nothing after prepare:
    @code
    ScopedAllocationCounter counter;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (counter.count(), 0u);
    @endcode
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    std::size_t count() const noexcept;

private:
    std::size_t startCount;
    bool wasCounting;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};
} // namespace orvix::test
