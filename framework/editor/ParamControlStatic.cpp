/*
 * Limits the requested index to the skin's frames and repaints.
 */
#include "ParamControlStatic.h"

namespace cmn
{
ParamControlStatic::ParamControlStatic (PluginProcessor* ownerProcessor, ControlImageStrip* ownedSkin)
    : ParamControlBase (ownerProcessor, ownedSkin)
{
}

void ParamControlStatic::setFrameIndex (int index)
{
    const auto numFrames = skin != nullptr ? skin->getNumFrames() : 0;
    // Of 5 frames, index 9 gives 4; without a skin, index 3 gives -1, which paints the fill.
    frameIndex = index < 0 ? 0 : juce::jmin (index, numFrames - 1);
    repaint();
}
} // namespace cmn
