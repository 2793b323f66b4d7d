/*
 * Adds four view toggles to the framework's floating control panel and passes their combined state
 * to the plot. Each toggle stands for one bit; a click flips the button, after which
 * toggleClicked() gathers the bits into a mask and hands it to the editor if that is a
 * PlotViewHost. The constructor reads the same mask back to set the toggles at the start.
 * resized() places them in a joined row while the frame is expanded and in a joined stack while it
 * is collapsed, using the common width measured in the constructor.
 */
#include "OrvixControlPanelFrame.h"

#include "PlotViewHost.h"

#include <compressor/OrvixParams.h>
#include <framework/editor/PluginControlPanel.h>

#include <cmath>

//==============================================================================
OrvixControlPanelFrame::ShowSwitchBtnLookAndFeel::ShowSwitchBtnLookAndFeel (ShowSwitchBtn& ownerButton, juce::Colour tint)
    : onColour (tint), onDownColour (tint.darker (0.4f)), onOverColour (tint.brighter (0.4f)), owner (ownerButton)
{
    // 0xa6 of 255 leaves the caption about 65 % opaque, whether the toggle is on or off.
    buttonTextColour = textColour.withAlpha ((juce::uint8) 0xa6);
}

const juce::Colour& OrvixControlPanelFrame::ShowSwitchBtnLookAndFeel::getButtonColour()
{
    // The colours are returned by reference, so the shades for the on state are kept as members
    // and not worked out here.
    return owner.getToggleState() ? onColour : buttonColour;
}

const juce::Colour& OrvixControlPanelFrame::ShowSwitchBtnLookAndFeel::getButtonOverColour()
{
    return owner.getToggleState() ? onOverColour : buttonOverColour;
}

const juce::Colour& OrvixControlPanelFrame::ShowSwitchBtnLookAndFeel::getButtonDownColour()
{
    return owner.getToggleState() ? onDownColour : buttonDownColour;
}

//==============================================================================
OrvixControlPanelFrame::ShowSwitchBtn::ShowSwitchBtn (const juce::Colour& baseColour, int id)
    : juce::TextButton (juce::String()),
      tint (baseColour.withAlpha ((juce::uint8) 0x80)),
      lookAndFeel (*this, tint),
      viewId (id)
{
    // The tint is half transparent, so what lies behind the button has to be painted too.
    setOpaque (false);
    setLookAndFeel (&lookAndFeel);
}

OrvixControlPanelFrame::ShowSwitchBtn::~ShowSwitchBtn()
{
    // The look-and-feel is a member and goes before the button's base class does, so it is
    // detached first.
    setLookAndFeel (nullptr);
}

void OrvixControlPanelFrame::ShowSwitchBtn::clicked()
{
    setToggleState (! getToggleState(), juce::dontSendNotification);
}

//==============================================================================
OrvixControlPanelFrame::OrvixControlPanelFrame (cmn::PluginEditor& ownerEditor, cmn::PluginControlPanel* panel)
    : cmn::PluginControlPanelFrame (ownerEditor, panel), editor (ownerEditor)
{
    struct ToggleSpec
    {
        // A reference to the owning member, so that one loop can create all four; the order of the
        // table is the order on screen.
        std::unique_ptr<ShowSwitchBtn>& toggle;
        const char* caption;
        juce::uint32 colour;
        int viewId;
    };
    const ToggleSpec specs[] = {
        { inputToggle, "Input", 0xff3e82a6, inputView },
        { outputToggle, "Output", 0xffffcc02, outputView },
        { gainReduceToggle, "Gain Reduce", 0xfff75555, gainReduceView },
        { kneeToggle, "Knee", 0xff008080, kneeView },
    };
    for (const auto& spec : specs)
    {
        spec.toggle = std::make_unique<ShowSwitchBtn> (juce::Colour (spec.colour), spec.viewId);
        spec.toggle->setButtonText (spec.caption);
        toggles.add (spec.toggle.get());
    }

    // An editor that hosts no plot leaves all the toggles off.
    auto* host = dynamic_cast<PlotViewHost*> (&editor);
    const int shown = host != nullptr ? host->getShownViews() : 0;
    const int t = getTitleHeight();
    const auto boldFont = cmn::PluginLookAndFeel::getInstance()->boldFont;
    for (auto* toggle : toggles)
    {
        // All toggles share the width of the widest caption, rounded up, plus one title height as
        // padding: a caption of 61.2 with a title height of 20 gives 82.
        toggleWidth = juce::jmax (toggleWidth, (int) std::ceil (boldFont.getStringWidthFloat (toggle->getButtonText())) + t);
        toggle->setToggleState ((shown & toggle->getViewId()) != 0, juce::dontSendNotification);
        addAndMakeVisible (toggle);
        toggle->onClick = [this] { toggleClicked(); };
    }

    // The main panel enables the Knee toggle whenever it applies views, but it is made before this
    // frame: an editor opened in easy mode would offer a live Knee toggle until easy mode changed.
    const auto* easyPower = editor.getProcessor().params.getRawParameterValue (OrvixParamIds::easyPower);
    kneeToggle->setEnabled (easyPower == nullptr || ! (easyPower->load() > 0.0f));

    // The collapsed size depends on toggleWidth and the number of toggles, so this waits until
    // both are known. resized() is called outright because JUCE calls it only when the size
    // changes.
    updateSize();
    resized();
}

OrvixControlPanelFrame::~OrvixControlPanelFrame()
{
    // The array holds plain pointers to the toggles, so it is emptied before their owners delete
    // them.
    toggles.clear();
    kneeToggle = nullptr;
    gainReduceToggle = nullptr;
    outputToggle = nullptr;
    inputToggle = nullptr;
}

OrvixControlPanelFrame::ShowSwitchBtn* OrvixControlPanelFrame::getToggle (int viewId) const noexcept
{
    // Ids are compared whole, not bit by bit, so a combined mask such as 3 finds nothing.
    for (auto* toggle : toggles)
        if (toggle->getViewId() == viewId)
            return toggle;
    return nullptr;
}

void OrvixControlPanelFrame::toggleClicked()
{
    // The whole set is sent, not just the toggle that changed: Input and Knee on give 1 + 8 = 9.
    int mask = 0;
    for (auto* toggle : toggles)
        if (toggle->getToggleState())
            mask |= toggle->getViewId();
    if (auto* host = dynamic_cast<PlotViewHost*> (&editor))
        host->setShownViews (mask);
}

void OrvixControlPanelFrame::setCollapsed (bool shouldBeCollapsed)
{
    cmn::PluginControlPanelFrame::setCollapsed (shouldBeCollapsed);
    // The layout depends on isCollapsed() as well as on the size, so it is redone even if the size
    // stays the same.
    resized();
}

int OrvixControlPanelFrame::getCollapsedWidth()
{
    return juce::jmax (120, toggleWidth + getTitleHeight());
}

int OrvixControlPanelFrame::getCollapsedHeight()
{
    const int t = getTitleHeight();
    // One title height plus one and a half for each toggle: with t = 20 and four toggles, 20 + 4 *
    // 30 = 140.
    return t + (t + t / 2) * toggles.size();
}

void OrvixControlPanelFrame::paint (juce::Graphics& g)
{
    cmn::PluginControlPanelFrame::paint (g);
}

void OrvixControlPanelFrame::resized()
{
    cmn::PluginControlPanelFrame::resized();
    if (toggles.isEmpty())
        return; // the base lays out while it is being made, before the toggles exist

    const int t = getTitleHeight();
    // Four pixels at the right and bottom are kept out of the layout; a smaller frame gives zero,
    // not a negative size.
    const int d = getWidth() - juce::jmin (getWidth(), 4);
    const int e = getHeight() - juce::jmin (getHeight(), 4);
    const int g = juce::jmin (e, t);
    const int n = toggles.size();

    auto setEdges = [] (ShowSwitchBtn& toggle, int edges) {
        if (toggle.getConnectedEdgeFlags() != edges)
        {
            toggle.setConnectedEdges (edges);
            toggle.repaint();
        }
    };

    if (! isCollapsed())
    {
        int total = toggleWidth * n;
        // Centres the row: with d = 500 and four toggles of 80, it starts at x = 90.
        int x = (d - total) / 2;
        const int y = (g - t) / 2;
        for (int i = 0; i < n; ++i)
        {
            auto& toggle = *toggles.getUnchecked (i);
            // Sides that touch a neighbour are marked as connected, so the row looks like one
            // piece with only its outer ends free.
            int edges = 0;
            if (i > 0)
                edges |= juce::Button::ConnectedOnLeft;
            if (i < n - 1)
                edges |= juce::Button::ConnectedOnRight;
            setEdges (toggle, edges);
            const int w = juce::jmin (toggleWidth, total);
            toggle.setBounds (x, y, w, t);
            x += w;
            total -= w;
        }
        return;
    }

    // Below the title comes a gap of one title height, then buttons of 1.25 title heights. With t
    // = 20 and a height of 140, 96 pixels are free: three buttons take 25 each and the last gets
    // 21. It keeps its height of 25 and moves up 2 to be centred on its share.
    const int b = juce::roundToInt (1.25f * (float) t);
    const int f = juce::jmin (t, e - g);
    int free = e - g - f;
    int y = g + f;
    for (int i = 0; i < n; ++i)
    {
        auto& toggle = *toggles.getUnchecked (i);
        int edges = 0;
        if (i > 0)
            edges |= juce::Button::ConnectedOnTop;
        if (i < n - 1)
            edges |= juce::Button::ConnectedOnBottom;
        setEdges (toggle, edges);
        const int m = juce::jmin (free, b);
        toggle.setBounds ((d - toggleWidth) / 2, y + (m - b) / 2, toggleWidth, b);
        free -= m;
        y += m;
    }
}
