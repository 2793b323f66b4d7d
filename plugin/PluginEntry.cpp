// The VST3 wrapper of JUCE's plug-in client builds the product through createPluginFilter, which the
// product library supplies (compressor/OrvixProcessor.cpp) so that the standalone program shares it.
#include <compressor/OrvixProcessor.h>

static_assert (sizeof (OrvixProcessor) > 0, "the plug-in is the product processor");
