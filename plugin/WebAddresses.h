#pragma once

#include <array>
#include <mutex>
#include <string>

/** Every web address the product opens or asks, in one table. Tests point the whole table at
    loopback before anything runs, so no test can reach another machine through the product. */
namespace orvix::product
{
struct WebAddresses
{
    /** Root of the maker's web site. */
    std::string siteRoot;
    /** The version file: the product title with "_" for " " plus ".json", at the site root. */
    std::string versionFile;
    /** Sites that are always on line, tried in this order to tell whether the internet can be reached. */
    std::array<std::string, 4> probes;
    /** The online manual, opened by the toolbar's help button. */
    std::string manual;
};

/** The addresses of the released product. */
inline WebAddresses getDefaultWebAddresses()
{
    return { "https://www.korvane.com/",
             "https://www.korvane.com/KV_Orvix.json",
             { "http://www.google.com/", "http://www.microsoft.com/", "http://www.amazon.com/", "https://www.wikipedia.org/" },
             "https://www.korvane.com/doc/kv-orvix-manual.pdf" };
}

namespace detail
{
struct WebAddressTable
{
    std::mutex lock;
    WebAddresses addresses = getDefaultWebAddresses();
};

inline WebAddressTable& webAddressTable()
{
    static WebAddressTable table;
    return table;
}
} // namespace detail

/** A copy of the table in force; callable from any thread. */
inline WebAddresses getWebAddresses()
{
    auto& table = detail::webAddressTable();
    const std::lock_guard<std::mutex> guard (table.lock);
    return table.addresses;
}

/** Replaces the whole table (tests point it at loopback); callable from any thread. */
inline void setWebAddresses (const WebAddresses& addresses)
{
    auto& table = detail::webAddressTable();
    const std::lock_guard<std::mutex> guard (table.lock);
    table.addresses = addresses;
}
} // namespace orvix::product
