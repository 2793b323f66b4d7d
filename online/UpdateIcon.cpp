/*
 * Loads the icon's SVG text from the embedded resources, adjusts its opacity in the XML and builds
 * a drawable from it.
 */
#include "UpdateIcon.h"

#include <framework/processor/BinaryResources.h>

namespace cmn
{
namespace
{
constexpr int updateIconResourceId = 64008;
}

std::unique_ptr<juce::Drawable> createUpdateIconDrawable (float opacity)
{
    juce::MemoryBlock data;
    if (! getBinaryResource (updateIconResourceId, data))
        return nullptr;

    auto svg = juce::parseXMLIfTagMatches (data.toString(), "svg");
    if (svg == nullptr)
        return nullptr;

    // Full opacity leaves the document as it is; otherwise only the direct children of the root
    // get the attribute.
    if (opacity != 1.0f)
        for (auto* child : svg->getChildIterator())
            child->setAttribute ("fill-opacity", juce::String (opacity));

    return juce::Drawable::createFromSVG (*svg);
}
} // namespace cmn
