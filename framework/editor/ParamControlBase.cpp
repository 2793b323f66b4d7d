/*
 * Draws one frame of the owned skin, or a solid fill while there is nothing to show.
 */
#include "ParamControlBase.h"

namespace cmn
{
ParamControlBase::ParamControlBase (PluginProcessor* ownerProcessor, ControlImageStrip* ownedSkin)
    : owner (ownerProcessor), skin (ownedSkin)
{
    // Without a skin, paint fills the whole area, as an opaque component must.
    setOpaque (skin == nullptr);
}

ParamControlBase::~ParamControlBase() = default;

void ParamControlBase::paint (juce::Graphics& g)
{
    if (skin != nullptr && skin->hasImage() && frameIndex >= 0)
        skin->drawFrame (g, frameIndex, getLocalBounds().toFloat());
    else
        g.fillAll (juce::Colour (0xff0000ff));
}
} // namespace cmn
