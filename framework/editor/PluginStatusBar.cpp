/*
 * Builds, lays out and paints the bar that joins the processor's input and output levels, its
 * bypass parameter and one optional slider to on-screen controls. The constructor makes the faders
 * and the switch first and then the attachments that bind them to parameters, and the destructor
 * undoes this in reverse. The slider exists only after createSlider, so the layout tests for it.
 * Space is handed out by cutting pieces from one shrinking rectangle, and the layout hook gets the
 * remainder.
 */
#include "PluginStatusBar.h"

#include "EditorServices.h"

#include <framework/processor/BinaryResources.h>
#include <framework/processor/EditorImages.h>
#include <framework/processor/PluginProcessor.h>

#include <cmath>

namespace cmn
{
namespace
{
constexpr int switchImageResource = 64013;

// Rounds up so that a fractional pixel is not cut from the text. Empty text gives 0, which
// getCaptionWidth passes on as "no caption column".
int textWidth (const juce::Font& font, const juce::String& text)
{
    return text.isEmpty() ? 0 : (int) std::ceil (font.getStringWidthFloat (text));
}
} // namespace

//==============================================================================
PluginStatusBar::StatusBarSwitch::StatusBarSwitch (const juce::String& caption)
    : juce::ToggleButton (caption),
      switchImage (getSharedResourceImage (switchImageResource))
{
}

// The caption column is 1.25 times the text width and the switch picture follows it. With text 40
// wide in a button 120 by 24, the column is 50, so the picture starts at x 52 and is min(70, 48) -
// 4 = 44 wide and 18 high.
void PluginStatusBar::StatusBarSwitch::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // A picture under two rows high would give a frame height of 0, so the stock toggle is drawn
    // instead.
    if (! switchImage.isValid() || switchImage.getHeight() < 2)
    {
        juce::ToggleButton::paintButton (g, highlighted, down);
        return;
    }

    auto* lf = PluginLookAndFeel::getInstance();
    const auto w = getWidth(), h = getHeight();
    const auto cw = juce::roundToInt ((float) textWidth (lf->mainFont, getButtonText()) * 1.25f);

    // The layer fades caption and picture together; it must be closed under the same condition at
    // the end.
    if (! isEnabled())
        g.beginTransparencyLayer (0.5f);

    g.setFont (lf->mainFont);
    g.setColour (lf->textColour.withAlpha ((juce::uint8) 0xbf));
    g.drawFittedText (getButtonText(), 2, 0, juce::jmax (w - 4, 0), h, juce::Justification::centredLeft, 10);

    const auto frameHeight = switchImage.getHeight() / 2;
    const auto sourceY = getToggleState() ? frameHeight : 0;
    g.drawImage (switchImage, cw + 2, 4, juce::jmax (juce::jmin (w - cw, 2 * h) - 4, 0), juce::jmax (h - 6, 0),
                 0, sourceY, switchImage.getWidth(), frameHeight);

    if (! isEnabled())
        g.endTransparencyLayer();
}

//==============================================================================
PluginStatusBar::StatusBarSlider::SliderImpl::SliderImpl (StatusBarSlider& ownerSlider)
    : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox),
      thumbImage (loadEditorImage (EditorImage::statusThumb)),
      owner (ownerSlider)
{
    setScrollWheelEnabled (true);
    // With no text box, this popup is where the value can be read: during a drag, and for two
    // seconds on hover.
    setPopupDisplayEnabled (true, true, nullptr, 2000);
    setOpaque (false);
}

void PluginStatusBar::StatusBarSlider::SliderImpl::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The thumb fills the height and keeps its proportions: a 20 by 40 picture in a 20 high slider
    // becomes 10 wide. Without a picture, half the height still sets the groove's inset.
    const auto thumbWidth = thumbImage.isValid() ? (float) thumbImage.getWidth() * h / (float) thumbImage.getHeight() : h * 0.5f;

    const auto background = owner.statusBar.getBarBackgroundColour();
    // Half a thumb is left free at both ends of the groove.
    const auto x0 = thumbWidth * 0.5f, y0 = (h - 6.0f) * 0.5f, gw = w - thumbWidth;
    g.setColour (background);
    g.fillRect (x0, y0, gw, 6.0f);

    // Dark left and top edges with light right and bottom ones make the groove look sunken.
    g.setColour (background.darker (0.5f));
    g.fillRect (x0, y0, juce::jmin (gw, 1.0f), 6.0f);
    g.fillRect (x0 + 1.0f, y0, gw - 1.0f, 1.0f);
    g.setColour (background.brighter (0.2f));
    g.fillRect (x0 + gw - 1.0f, y0 + 1.0f, 1.0f, 5.0f);
    g.fillRect (x0 + 1.0f, y0 + 5.0f, gw - 2.0f, 1.0f);

    if (thumbImage.isValid())
    {
        const auto p = (float) getPositionOfValue (getValue());
        g.drawImage (thumbImage, { p - thumbWidth * 0.5f, 0.0f, thumbWidth, h }, juce::RectanglePlacement::stretchToFit);
    }
}

PluginStatusBar::StatusBarSlider::StatusBarSlider (PluginStatusBar& owner, const juce::String& caption)
    : captionColour (PluginLookAndFeel::getInstance()->textColour),
      statusBar (owner)
{
    setName (caption);
    setOpaque (true);
    sliderImpl = std::make_unique<SliderImpl> (*this);
    addAndMakeVisible (*sliderImpl);
}

int PluginStatusBar::StatusBarSlider::getCaptionWidth() const
{
    // The width follows the component's name, which the constructor sets to the caption. Text 40
    // wide reserves 50.
    const auto width = textWidth (PluginLookAndFeel::getInstance()->boldFont, getName());
    return width == 0 ? 0 : juce::roundToInt ((float) width * 1.25f);
}

void PluginStatusBar::StatusBarSlider::resized()
{
    // Capping the caption at the full width keeps the slider's width from going negative.
    const auto cc = juce::jmin (getWidth(), getCaptionWidth());
    sliderImpl->setBounds (cc, 0, getWidth() - cc, getHeight());
}

void PluginStatusBar::StatusBarSlider::paint (juce::Graphics& g)
{
    auto* lf = PluginLookAndFeel::getInstance();
    g.fillAll (lf->barColour);
    // A transparent caption colour skips the text, but resized still reserves its column.
    if (getName().isNotEmpty() && ! captionColour.isTransparent())
    {
        g.setFont (lf->boldFont);
        g.setColour (captionColour);
        g.drawText (getName(), 0, 0, juce::jmin (getWidth(), getCaptionWidth()), getHeight(), juce::Justification::centredRight, true);
    }
}

//==============================================================================
PluginStatusBar::PluginStatusBar (PluginEditor& editorToUse)
    : editor (editorToUse),
      barBackground (PluginLookAndFeel::getInstance()->barColour.brighter (0.1f))
{
    auto& processor = getEditorServices (editor).processor;

    inputFader = std::make_unique<HorzLevelFader> (editor, "INP", juce::Colour (0xff3e82a6));
    inputFader->setLevelMeasurer (processor.inputMeasurer.get());
    inputFader->barBackgroundColour = barBackground;
    addAndMakeVisible (*inputFader);

    outputFader = std::make_unique<HorzLevelFader> (editor, "OUT", juce::Colour (0xffffcc02));
    outputFader->setLevelMeasurer (processor.outputMeasurer.get());
    outputFader->barBackgroundColour = barBackground;
    addAndMakeVisible (*outputFader);

    levelAttachments.add (new cmn::SliderAttachment (processor.params, "in_level", inputFader->getVolumeSlider()));
    levelAttachments.add (new cmn::SliderAttachment (processor.params, "out_level", outputFader->getVolumeSlider()));

    bypassSwitch = std::make_unique<BypassSwitch>();
    addAndMakeVisible (*bypassSwitch);
    bypassAttachment = std::make_unique<cmn::ButtonAttachment> (processor.params, "bypass", *bypassSwitch);

    setOpaque (true);
}

PluginStatusBar::~PluginStatusBar()
{
    // The attachments go before the controls they were built on.
    bypassAttachment = nullptr;
    levelAttachments.clear();
    slider = nullptr;
    bypassSwitch = nullptr;
    outputFader = nullptr;
    inputFader = nullptr;
    layoutHook = nullptr;
}

PluginStatusBar::StatusBarSlider* PluginStatusBar::createSlider (const juce::String& caption)
{
    // Replacing the slider deletes the earlier one, so pointers from a previous call become
    // invalid. The new child has no bounds until resized runs.
    slider = std::make_unique<StatusBarSlider> (*this, caption);
    addAndMakeVisible (*slider);
    resized();
    return slider.get();
}

void PluginStatusBar::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->barColour);
}

void PluginStatusBar::resized()
{
    // Earlier cuts win when the bar is narrow. At 1000 by 24 with bypass text 40 wide, 24 is left
    // free at the right, the input fader takes 0 to 144, the output fader 832 to 976, the slider
    // 664 to 808 and the switch 168 to 288, leaving 288 to 664.
    auto r = getLocalBounds();
    const auto h = getHeight();
    r.removeFromRight (juce::jmin (r.getWidth(), h));

    if (inputFader != nullptr)
        inputFader->setBounds (r.removeFromLeft (juce::jmin (r.getWidth(), 6 * h)));
    if (outputFader != nullptr)
        outputFader->setBounds (r.removeFromRight (juce::jmin (r.getWidth(), 6 * h)));
    if (slider != nullptr)
    {
        r.removeFromRight (juce::jmin (r.getWidth(), h));
        slider->setBounds (r.removeFromRight (juce::jmin (r.getWidth(), 6 * h)));
    }
    if (bypassSwitch != nullptr)
    {
        r.removeFromLeft (juce::jmin (r.getWidth(), h));
        const auto bw = textWidth (PluginLookAndFeel::getInstance()->mainFont, bypassSwitch->getButtonText());
        bypassSwitch->setBounds (r.removeFromLeft (juce::jmin (r.getWidth(), 3 * bw)));
    }

    // Must stay last, since the hook is given what the cuts above left over.
    if (layoutHook != nullptr)
        layoutHook (*this, r);
}
} // namespace cmn
