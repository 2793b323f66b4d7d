#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>

namespace bdx
{
/** A list with a fixed capacity held in place, so that filling it never touches the heap. */
template <typename ElementType, std::size_t Capacity>
class FixedList
{
public:
    static constexpr std::size_t capacity() noexcept { return Capacity; }

    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    void clear() noexcept { count = 0; }

    /** Appends an element; a full list keeps its contents and drops the new element. */
    void push_back (const ElementType& element) noexcept
    {
        jassert (count < Capacity);
        if (count < Capacity)
            items[count++] = element;
    }

    template <std::size_t OtherCapacity>
    void append (const FixedList<ElementType, OtherCapacity>& other) noexcept
    {
        for (const auto& element : other)
            push_back (element);
    }

    ElementType& operator[] (std::size_t index) noexcept { return items[index]; }
    const ElementType& operator[] (std::size_t index) const noexcept { return items[index]; }

    ElementType* begin() noexcept { return items.data(); }
    ElementType* end() noexcept { return items.data() + count; }
    const ElementType* begin() const noexcept { return items.data(); }
    const ElementType* end() const noexcept { return items.data() + count; }

private:
    std::array<ElementType, Capacity> items {};
    std::size_t count = 0;
};
} // namespace bdx
