/*
 * Draws one frame of an image strip into a control's box. The constructor keeps the strip only if
 * it has an image or is still waiting for one, and drawFrame cuts out the frame, fits it to the
 * destination in proportion and then places it by the design area.
 */
#include "ControlImageStrip.h"

namespace cmn
{
ControlImageStrip::ControlImageStrip (int resourceId)
{
    auto made = std::make_unique<ImageStrip> (resourceId);
    if (made->hasOrAwaitsImage()) // a strip still being decoded is not waited for here
        strip = std::move (made);
}

ControlImageStrip::ControlImageStrip (int resourceId, juce::Rectangle<double> bounds, juce::Rectangle<int> area)
    : ControlImageStrip (resourceId)
{
    relativeBounds = bounds;
    designArea = area;
}

ControlImageStrip::~ControlImageStrip() = default;

void ControlImageStrip::drawFrame (juce::Graphics& g, int frameIndex, juce::Rectangle<float> destination) const
{
    // The unsigned comparison also rejects negative indices, since -1 turns into the largest
    // unsigned value.
    if (! hasImage() || (unsigned int) frameIndex >= (unsigned int) strip->getNumFrames())
        return;

    const auto fw = strip->getFrameWidth(), fh = strip->getFrameHeight();
    // Frame 3 of a vertical strip with frames 40 high starts at y = 120.
    const auto source = strip->isVertical() ? juce::Rectangle<int> (0, frameIndex * fh, fw, fh)
                                            : juce::Rectangle<int> (frameIndex * fw, 0, fw, fh);
    const auto frameImage = strip->getImage().getClippedImage (source);

    const juce::Rectangle<float> frame (0.0f, 0.0f, (float) fw, (float) fh);
    const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (frame, destination);
    // The width of placed over fw converts design units to the control's. For a frame 100 wide
    // fitted to 50 at the origin, a design area at x = 10 and 80 wide is drawn at 5 and 40 wide.
    const auto placed = frame.transformedBy (fit);

    // The control's box stands for one frame of the design; the image is painted into the design area of it.
    const auto transform = fit.scaled ((float) designArea.getWidth() / (float) fw, (float) designArea.getHeight() / (float) fh)
                               .translated ((float) designArea.getX() * placed.getWidth() / (float) fw,
                                            (float) designArea.getY() * placed.getHeight() / (float) fh);

    if (g.getClipBounds().isEmpty())
        return;
    g.drawImageTransformed (frameImage, transform);
}
} // namespace cmn
