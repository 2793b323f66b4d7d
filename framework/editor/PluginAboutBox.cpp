/*
 * Paints a fixed-size About panel: logo, title, version and notice stacked from top to bottom.
 * Both constructors end up with just a logo image and a wrapper type, and the text is built afresh
 * on each paint. The layout is computed from the current size and the logo's validity, so painting
 * and getLayout() callers see the same bands.
 */
#include "PluginAboutBox.h"

#include "ImageHelpers.h"
#include "PluginEditor.h"
#include "PluginLookAndFeel.h"

#include <framework/processor/BinaryResources.h>
#include <plugin/ProductInfo.h>

namespace cmn
{
namespace
{
constexpr int margin = 20;
constexpr int logoSize = 120;
} // namespace

PluginAboutBox::PluginAboutBox (PluginEditor& ownerEditor)
    : PluginAboutBox (ownerEditor.getLogoImageId(), ownerEditor.getProcessor().wrapperType)
{
    editor = &ownerEditor;
}

PluginAboutBox::PluginAboutBox (int logoResourceId, juce::AudioProcessor::WrapperType wrapper)
    : logoImage (getSharedResourceImage (logoResourceId)), wrapperType (wrapper)
{
    // Opaque means JUCE paints nothing behind the box, so paint() must cover all of it; its
    // fillAll does.
    setOpaque (true);
    setSize (400, 400);
}

juce::String PluginAboutBox::getVersionText() const
{
    juce::String text = "ver. " + juce::String (orvix::product::version);
    if (wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        text << "(" << juce::AudioProcessor::getWrapperTypeDescription (wrapperType) << ")";
    return text;
}

juce::String PluginAboutBox::getNoticeText()
{
    // The escaped bytes are UTF-8, while a String made from a plain char literal expects ASCII,
    // hence the explicit pointer type.
    return juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 2026 ")) + orvix::product::maker;
}

// Hands out height from the top: e is what remains, and each band takes at most that, so a small
// box gives empty bands, never negative ones. At 400 x 400 with a logo, title, version and notice
// start at y = 150, 220 and 271, with heights 70, 31 and 24.
PluginAboutBox::Layout PluginAboutBox::getLayout() const
{
    Layout layout;
    const int d = juce::jmax (getWidth() - 2 * margin, 0);
    int e = juce::jmax (getHeight() - 2 * margin, 0);
    int y = margin;

    if (logoImage.isValid())
    {
        // A logo taller than the space is centred on it and overhangs equally: with e = 60 its top
        // is 20 + (60 - 120) / 2 = -10.
        layout.logo = { margin + (d - logoSize) / 2, margin + juce::jmin (e - logoSize, 0) / 2, logoSize, logoSize };
        const int logoHeight = juce::jmin (e, logoSize);
        e -= logoHeight;
        const int gap = juce::jmin (e, 10);
        e -= gap;
        y = margin + logoHeight + gap;
    }

    const int titleHeight = juce::jmin (e, 70);
    layout.titleFontHeight = 0.35f * (float) titleHeight;
    layout.title = { margin, y, d, titleHeight };
    e -= titleHeight;

    const int versionHeight = juce::jmin (e, juce::roundToInt (1.25f * layout.titleFontHeight));
    layout.versionFontHeight = 0.75f * layout.titleFontHeight;
    layout.version = { margin, y + titleHeight, d, versionHeight };
    y += titleHeight + versionHeight;
    e -= versionHeight;

    const int gap = juce::jmin (e, 20);
    const int noticeHeight = juce::jmin (e - gap, 24);
    layout.noticeFontHeight = 0.75f * (float) noticeHeight;
    layout.notice = { margin, y + gap, d, noticeHeight };
    return layout;
}

void PluginAboutBox::paint (juce::Graphics& g)
{
    const auto& lf = *PluginLookAndFeel::getInstance();
    g.fillAll (lf.backgroundColour);

    const auto layout = getLayout();
    // Painting may replace logoImage, so getLogoImage() can return a different picture after the
    // first paint.
    if (logoImage.isValid())
    {
        // Resampled once; the box keeps the small picture from then on.
        if (logoImage.getWidth() != logoSize || logoImage.getHeight() != logoSize)
            logoImage = resizeImageHighQuality (logoImage, logoSize, logoSize);
        g.drawImage (logoImage, layout.logo.toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    g.setColour (lf.textColour);
    const auto titleFont = lf.boldFont.withHeight (layout.titleFontHeight);
    g.setFont (titleFont);
    g.drawFittedText (orvix::product::title, layout.title, juce::Justification::centred, 1);

    g.setFont (titleFont.withHeight (layout.versionFontHeight));
    g.drawFittedText (getVersionText(), layout.version, juce::Justification::centredTop, 1);

    g.setFont (lf.mainFont.withHeight (layout.noticeFontHeight));
    g.drawFittedText (getNoticeText(), layout.notice, juce::Justification::centred, 1);
}
} // namespace cmn
