#pragma once

#include <plugin/WebAddresses.h>
#include <support/MessagePump.h>

namespace orvix::test
{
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
