#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <utility>

/** The side-chain equaliser's band vocabulary: which bands exist and how their parameter ids are spelled. */

/** Band prefixes, index = band: 0 "SC_Lo", 1 "SC_Mid", 2 "SC_Hi". */
extern const std::array<juce::String, 3> sideChainBandPrefixes;

/** prefix of band + "_" + id; empty when the band index is above 2. */
juce::String makeBandParamId (const juce::String& id, unsigned bandIndex);

/** makeBandParamId with every "_" shown as a space ("Freq" of band 0 gives "SC Lo Freq"). */
juce::String makeBandParamName (const juce::String& name, unsigned bandIndex);

/** Splits a band parameter id into {id without its band prefix, band index}; {"", 0} when no prefix occurs. */
std::pair<juce::String, unsigned> parseBandParamId (const juce::String& id);
