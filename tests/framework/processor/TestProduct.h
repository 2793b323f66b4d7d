#pragma once

#include <framework/processor/CommonParameters.h>

namespace orvix::test
{
/** Ids of the small test product's own parameters, added after the common ones. */
namespace TestProductIds
{
constexpr const char* threshold = "threshold"; // -60..0 dB, default -20
constexpr const char* mix = "mix";             // 0..100 %, default 100
constexpr const char* punch = "punch";         // bool, default off
} // namespace TestProductIds
} // namespace orvix::test
