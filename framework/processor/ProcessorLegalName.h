#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** The legal name of a text (product title, maker): characters that are unsafe in file and tag names
    removed and every space replaced by "_", so "KV Orvix" gives "KV_Orvix". */
juce::String ProcessorLegalName (const juce::String& text);
} // namespace cmn
