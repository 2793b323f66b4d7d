/*
 * Builds the side-chain strip from the meters and equaliser that the display source can supply,
 * leaves out those it lacks, and closes up the space they would take. The constructor creates the
 * children, and resized gives them their bounds and records the text strip above each meter. A
 * click in a strip starts or stops the timer, whose running state is the read-outs' on/off state.
 * While it runs, it formats each meter's reading into its slot, and paint draws the slots' texts.
 * The controls column shares the panel's style and parameters by reference, so it must not outlive
 * the panel.
 */
#include "SideChainPanel.h"

#include "DisplaySourceHost.h"
#include "OrvixDisplaySources.h"

#include <compressor/OrvixParams.h>
#include <framework/editor/PluginLookAndFeel.h>

namespace
{
constexpr float labelAlpha = 0.75f;
constexpr float labelFontScale = 0.9f;

juce::Colour barColour()
{
    return cmn::PluginLookAndFeel::getInstance()->barColour;
}

/** Headphones: an arched band over two rounded ear cups, in a 24 x 24 box. */
juce::MemoryBlock makeHeadphonesPath()
{
    juce::Path band;
    // JUCE measures arc angles clockwise from the top, so -90 to +90 degrees is the upper half,
    // from (3, 13) to (21, 13). Both ends lie inside the ear cups, which hide the joints.
    band.addCentredArc (12.0f, 13.0f, 9.0f, 9.0f, 0.0f, -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
    juce::Path icon;
    // Stroking replaces the destination path's contents, so the cups can only be added after it.
    juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (icon, band);
    icon.addRoundedRectangle (1.5f, 12.0f, 6.0f, 10.0f, 2.0f);
    icon.addRoundedRectangle (16.5f, 12.0f, 6.0f, 10.0f, 2.0f);
    juce::MemoryOutputStream out;
    icon.writePathToStream (out);
    return out.getMemoryBlock();
}

void styleLabel (bdx::LinearSliderLabel& label)
{
    label.setFontScale (labelFontScale);
    label.setBackgroundColour (barColour());
    label.setOpaque (true);
}
} // namespace

//==============================================================================
SideChainPanel::SideChainPanel (cmn::PluginEditor& ownerEditor)
    : SideChainPanel (DisplaySourceHost::getViewServices (ownerEditor))
{
}

// Needs a non-null display source, while its readers may be null one by one. The style is set up
// before the children that take it are made.
SideChainPanel::SideChainPanel (const DisplaySourceHost::ViewServices& services)
    : menuParent (services.editorComponent),
      params (services.sources->getParameters())
{
    auto* renderManager = services.renderManager;
    const auto readers = services.sources->getSideChainReaders();

    setOpaque (true);
    style.setColourScheme (1);
    style.fontHeight.store (14.0f);
    style.accentColour = juce::Colour (0xff42a2c8);
    style.barAlpha = 0.75f;
    style.barAlphaOver = 1.0f;

    // Made before the meters, which copy its analyser range below.
    if (readers.equaliser != nullptr)
        eqPanel = std::make_unique<bdx::BandixPanel> (renderManager, *readers.equaliser, style);
    controlsPanel = std::make_unique<ControlsPanel> (*this);

    // In the order of SlotIndex, since the loop uses one index for both arrays.
    mtr::IMeterProcessor* sources[] = { readers.preEqLevels, readers.postEqLevels, readers.gainReduction };
    const auto background = style.getColourScheme().getBackgroundColour();
    for (size_t i = 0; i < slots.size(); ++i)
    {
        if (sources[i] == nullptr)
            continue;
        auto meter = std::make_unique<mtr::MeterEditor> (renderManager, sources[i]);
        meter->meterColour = background;
        meter->setOpaque (background.getAlpha() != 0);
        meter->marginLeft = meter->marginRight = 3.0f;
        // The meters take the analyser's range as it is now, so that a level stands at the same dB
        // scale in both; without an equaliser they run from 0 down to -72 dB.
        meter->rangeTopDb.store (eqPanel != nullptr ? eqPanel->getAnalyserTopDb() : 0.0f);
        meter->rangeBottomDb.store (eqPanel != nullptr ? eqPanel->getAnalyserBottomDb() : -72.0f);
        slots[i].meter = std::move (meter);
    }

    addAndMakeVisible (*controlsPanel);
    if (eqPanel != nullptr)
        addAndMakeVisible (*eqPanel);
    for (auto& slot : slots)
        if (slot.meter != nullptr)
            addAndMakeVisible (*slot.meter);
}

// The timer goes first because its callback reads the slots emptied here. The children go while
// the style and parameters they were given still exist.
SideChainPanel::~SideChainPanel()
{
    stopTimer();
    controlsPanel = nullptr;
    eqPanel = nullptr;
    for (auto& slot : slots)
        slot.meter = nullptr;
}

// Example at font height 14 and 800 x 200 with all children: the controls take x 0 to 140, the
// pre-equaliser meter 140 to 168, the equaliser 168 to 744, the post-equaliser meter 744 to 772
// and the gain reduction 772 to 800. The minimum taken at each step keeps sizes from going
// negative in a small panel.
void SideChainPanel::resized()
{
    const int width = getWidth(), height = getHeight();
    const float fontHeight = style.fontHeight.load();
    // The top pixel row stays free for the separator line that paint draws.
    const int top = juce::jmin (height, 1);
    const int h = height - top;

    const int c = juce::jmin (width, juce::roundToInt (10.0f * fontHeight));
    controlsPanel->setBounds (0, top, c, h);
    int x = c;
    int rest = width - c;

    const int meterWidth = juce::roundToInt (2.0f * fontHeight);
    const int rounded = juce::roundToInt (fontHeight);
    const int textHeight = juce::jmin (h, rounded);
    // A strip as high as the read-out stays empty below the meter: of 199 px, 14 go above and 14
    // below, leaving 171.
    const int meterHeight = h - textHeight - juce::jmin (h - textHeight, rounded);

    if (auto& slot = slots[preEqSlot]; slot.meter != nullptr)
    {
        const int w = juce::jmin (rest, meterWidth);
        slot.textArea = { x, top, w, textHeight };
        slot.meter->setBounds (x, top + textHeight, w, meterHeight);
        x += w;
        rest -= w;
    }
    // Filled from the right edge inwards, so the gain reduction must come first to end up
    // outermost.
    for (auto index : { grSlot, postEqSlot })
    {
        auto& slot = slots[(size_t) index];
        if (slot.meter == nullptr)
            continue;
        const int w = juce::jmin (rest, meterWidth);
        slot.textArea = { x + rest - w, top, w, textHeight };
        slot.meter->setBounds (x + rest - w, top + textHeight, w, meterHeight);
        rest -= w;
    }

    if (eqPanel != nullptr)
        eqPanel->setBounds (x, top, rest, h);
}

void SideChainPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (style.getColourScheme().getBackgroundColour());
    g.fillRect (0, 0, w, h);
    g.setColour (juce::Colour (0xbf747175));
    g.fillRect (0, 0, w, juce::jmin (h, 1));

    // All read-outs take their font size from the pre-equaliser slot's strip: 14 px high gives a
    // 12 px font. A strip of 2 px or less draws no text.
    const int fontHeight = slots[preEqSlot].textArea.getHeight() - 2;
    if (fontHeight <= 0)
        return;
    g.setFont (juce::Font ((float) fontHeight));
    g.setColour (juce::Colour (0xff747175));
    for (const auto& slot : slots)
        if (slot.text.isNotEmpty())
            g.drawText (slot.text, slot.textArea.toFloat(), juce::Justification::centred, true);
}

void SideChainPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    // A slot without a meter keeps an empty rectangle, which contains no point, so it never
    // catches a click.
    bool onReadout = false;
    for (const auto& slot : slots)
        onReadout = onReadout || slot.textArea.contains (position);
    if (! onReadout)
        return;

    if (! isTimerRunning())
    {
        // The texts appear with the first tick, one interval after the click.
        startTimer (readoutIntervalMs);
        return;
    }
    stopTimer();
    // Clearing the texts blanks the strips now, and makes the first tick after the next start see
    // a change and repaint.
    for (auto& slot : slots)
        slot.text.clear();
    repaint();
}

void SideChainPanel::timerCallback()
{
    for (auto& slot : slots)
    {
        if (slot.meter == nullptr)
            continue;
        // A repaint costs a frame: only for a reading that changed.
        auto text = juce::String (slot.meter->getReadoutDb(), 1);
        // Compared after rounding to one decimal: a move from -12.34 to -12.31 stays "-12.3" and
        // costs no repaint.
        if (text != slot.text)
        {
            slot.text = std::move (text);
            repaint (slot.textArea);
        }
    }
}

//==============================================================================
SideChainPanel::ControlsPanel::ControlsPanel (SideChainPanel& ownerPanel)
    : owner (ownerPanel),
      style (ownerPanel.style),
      levelSlider ("SideChain Level", style),
      levelLabel ({ "-30", "0 dB", "+30" }, style, labelAlpha),
      linkSlider ("Channel link", style),
      linkLabel ({ "0%", "100%" }, style, labelAlpha),
      auditionButton ("A", style),
      processingCombo (sideChainProcessingChoices, style, ownerPanel.menuParent),
      processingLabel ({ "SC processing:" }, style, labelAlpha)
{
    setOpaque (true);
    auto& params = ownerPanel.params;
    const auto bar = barColour();
    // A control whose parameter does not exist is still shown, only without an attachment.
    auto has = [&params] (const char* id) { return params.getParameter (id) != nullptr; };

    // The standalone program has only its main signal to feed the side chain.
    if (! juce::JUCEApplicationBase::isStandaloneApp())
    {
        inputSwitch = std::make_unique<bdx::SwitchButton> (juce::StringArray { "Int", "Ext" }, style);
        inputSwitch->backgroundColour = bar;
        inputSwitch->setOpaque (true);
        inputSwitch->onTextColour = style.accentColour;
        inputSwitch->setTooltip ("SideChain Input");
        if (has (OrvixParamIds::extSideChain))
            buttonAttachments.add (std::make_unique<cmn::ButtonAttachment> (params, OrvixParamIds::extSideChain, *inputSwitch));
        addAndMakeVisible (*inputSwitch);
    }

    levelSlider.backgroundColour = bar;
    levelSlider.setOpaque (true);
    levelSlider.valueTextMode = 1;
    levelSlider.setTooltip ("SideChain Level");
    if (has (OrvixParamIds::sideChainLevel))
        sliderAttachments.add (std::make_unique<cmn::SliderAttachment> (params, OrvixParamIds::sideChainLevel, levelSlider.slider));
    addAndMakeVisible (levelSlider);
    styleLabel (levelLabel);
    addAndMakeVisible (levelLabel);

    const auto headphones = makeHeadphonesPath();
    auditionButton.setPathData (headphones.getData(), headphones.getSize(), juce::Colour (0x00000000));
    auditionButton.onColour = style.accentColour;
    auditionButton.backgroundColour = bar;
    auditionButton.setOpaque (true);
    // Without this a JUCE button would not stay on after a click.
    auditionButton.setClickingTogglesState (true);
    auditionButton.setTooltip ("SideChain audition");
    addAndMakeVisible (auditionButton);

    processingCombo.setTooltip ("Processing");
    if (has (OrvixParamIds::sideChainProcessing))
        comboAttachments.add (std::make_unique<cmn::ComboBoxAttachment> (params, OrvixParamIds::sideChainProcessing, processingCombo));
    addAndMakeVisible (processingCombo);
    styleLabel (processingLabel);
    addAndMakeVisible (processingLabel);

    linkSlider.backgroundColour = bar;
    linkSlider.setOpaque (true);
    if (has (OrvixParamIds::channelLink))
        sliderAttachments.add (std::make_unique<cmn::SliderAttachment> (params, OrvixParamIds::channelLink, linkSlider.slider));
    addAndMakeVisible (linkSlider);
    styleLabel (linkLabel);
    addAndMakeVisible (linkLabel);
}

// The attachments refer to the controls, so they go first. Their place after the controls in the
// class gives the same order; keep it when adding members.
SideChainPanel::ControlsPanel::~ControlsPanel()
{
    comboAttachments.clear();
    sliderAttachments.clear();
    buttonAttachments.clear();
}

void SideChainPanel::ControlsPanel::resized()
{
    const float fontHeight = style.fontHeight.load();
    // Kept as a member because paint places the title by it.
    margin = juce::roundToInt (0.6f * fontHeight);
    const int rowHeight = juce::roundToInt (1.7f * fontHeight);
    const int gapHeight = rowHeight / 2;

    const int innerWidth = juce::jmax (0, getWidth() - 2 * margin);
    int rem = juce::jmax (0, getHeight() - 2 * margin);
    // The title's 26 px must match the height used in paint, or the title would run into the first
    // row.
    const int titleHeight = juce::jmin (rem, 26);
    const int firstGap = juce::jmin (rem - titleHeight, rowHeight / 4);
    int y = margin + titleHeight + firstGap;
    rem -= titleHeight + firstGap;

    // Rows take height from the top until none is left. At font height 14 a row is 24 px and a gap
    // 12. A 199 px panel with the input switch has 151 px for rows: the processing menu gets the
    // last 7 and the link slider and its label get 0.
    auto row = [&] (juce::Component& c) {
        const int h = juce::jmin (rem, rowHeight);
        c.setBounds (margin, y, innerWidth, h);
        y += h;
        rem -= h;
    };
    auto gap = [&] {
        const int g = juce::jmin (rem, gapHeight);
        y += g;
        rem -= g;
    };

    if (inputSwitch != nullptr)
    {
        row (*inputSwitch);
        gap();
    }
    row (levelSlider);
    row (levelLabel);
    row (auditionButton);
    gap();
    row (processingLabel);
    row (processingCombo);
    gap();
    row (linkSlider);
    row (linkLabel);
}

void SideChainPanel::ControlsPanel::paint (juce::Graphics& g)
{
    const auto& lf = *cmn::PluginLookAndFeel::getInstance();
    const int w = getWidth(), h = getHeight();
    g.setColour (lf.barColour);
    g.fillRect (0, 0, w, h);
    const int line = juce::jmin (h, 1);
    g.setColour (juce::Colour (0x40747175));
    g.fillRect (0, h - line, w, line);

    g.setFont (juce::Font (18.0f));
    // The cast selects the overload with alpha from 0 to 255; 0x80 is about half opaque.
    g.setColour (lf.textColour.withAlpha ((juce::uint8) 0x80));
    // The last pixel row belongs to the line drawn above. With height 0 this gives y0 = -1 and a
    // title height of 0, not a negative one.
    const int y0 = juce::jmin (h - 1, margin);
    g.drawText ("Side Chain", juce::Rectangle<float> (0.0f, (float) y0, (float) w, (float) juce::jmin (h - 1 - y0, 26)),
                juce::Justification::centred, true);
}
