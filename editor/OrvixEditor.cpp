/*
 * Sets up the compressor's editor window and makes the parts the framework editor asks for through
 * the create methods. The constructor installs the look-and-feel first, then adds the "Mix" slider
 * and sets the size last. The main panel is held only through a safe pointer, so the view getters
 * and setters do nothing, or return 0 or null, once it is gone. The destructor undoes the
 * look-and-feel in reverse before deleting it.
 */
#include "OrvixEditor.h"

#include "OrvixControlPanelFrame.h"
#include "OrvixCtrlPanel.h"
#include "OrvixPanel.h"
#include "OrvixPanel_PlotPanel.h"

OrvixEditor::OrvixEditor (cmn::PluginProcessor& p)
    : DisplaySourceHost (p),
      cmn::PluginEditor (p)
{
    lookAndFeel = std::make_unique<OrvixLookAndFeel>();
    // Taken before the next line replaces the default; afterwards it would be this editor's own.
    previousDefaultLookAndFeel = &juce::LookAndFeel::getDefaultLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    setLookAndFeel (lookAndFeel.get());
    // The framework made the tooltip window with the default of that moment, which may be another open
    // editor's look-and-feel.
    if (auto* tooltips = getTooltipWindow())
        tooltips->setLookAndFeel (lookAndFeel.get());

    setResizable (true, true);
    createMixSlider();

    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto size = primary != nullptr ? getFirstSize (primary->userArea) : juce::Point<int> (firstWidth, firstHeight);
    setSize (size.x, size.y);
}

OrvixEditor::~OrvixEditor()
{
    // If another editor has since installed its own default, that one stays. If the remembered one
    // has been deleted, the weak reference is null and the shared instance takes its place.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == lookAndFeel.get())
    {
        auto* previous = previousDefaultLookAndFeel.get();
        juce::LookAndFeel::setDefaultLookAndFeel (previous != nullptr ? previous : cmn::PluginLookAndFeel::getInstance());
    }
    if (auto* tooltips = getTooltipWindow())
        tooltips->setLookAndFeel (nullptr);
    // JUCE requires that no component still uses a look-and-feel when it is deleted, so this comes
    // before the reset below.
    setLookAndFeel (nullptr);

    mainPanelRef = nullptr;
    mixAttachment.reset(); // before the status bar deletes its slider
    lookAndFeel.reset();
}

// A user area of 1920 x 1040 gives the full 1500 x 870; one of 1366 x 728 gives 1326 x 688.
juce::Point<int> OrvixEditor::getFirstSize (juce::Rectangle<int> userArea)
{
    return { juce::jmin (firstWidth, userArea.getWidth() - 40), juce::jmin (firstHeight, userArea.getHeight() - 40) };
}

void OrvixEditor::createMixSlider()
{
    auto* bar = getStatusBar();
    if (bar == nullptr)
        return;

    // The slider is made even when the processor has no "dry_wet" parameter; it is then attached
    // to nothing.
    auto* mix = bar->createSlider ("Mix");
    mix->captionColour = cmn::PluginLookAndFeel::getInstance()->textColour.withAlpha ((juce::uint8) 0xbf);
    auto& slider = mix->getSlider();
    slider.setTextValueSuffix ("%");

    auto& tree = getProcessor().params;
    if (tree.getParameter ("dry_wet") != nullptr)
        mixAttachment = std::make_unique<cmn::SliderAttachment> (tree, "dry_wet", slider);
}

OrvixPanel* OrvixEditor::getOrvixPanel() const noexcept
{
    return mainPanelRef.getComponent();
}

int OrvixEditor::getShownViews()
{
    auto* panel = mainPanelRef.getComponent();
    if (panel == nullptr || panel->getPlotPanel() == nullptr)
        return 0;
    return panel->getPlotPanel()->getViewMask() & panel->getAllowedViews();
}

void OrvixEditor::setShownViews (int mask)
{
    if (auto* panel = mainPanelRef.getComponent())
        panel->setShownViews (mask);
}

// The minimum follows the control panel's present size: a panel of 1000 x 450 gives 1120 x 650 in
// a host, but a height of 600 standalone.
void OrvixEditor::getSizeLimits (int& minWidth, int& minHeight, int& maxWidth, int& maxHeight)
{
    maxWidth = maxHeight = 10000;
    if (auto* panel = getControlPanel())
    {
        minWidth = panel->getWidth() + 120;
        minHeight = isStandalone() ? 600 : juce::jmax (600, panel->getHeight() + 200);
    }
    else
    {
        minWidth = 1024;
        minHeight = 600;
    }
}

std::unique_ptr<cmn::PluginPanel> OrvixEditor::createMainPanel()
{
    auto panel = std::make_unique<OrvixPanel> (*this);
    // The caller gets the ownership; this reference turns null by itself when the panel is
    // deleted.
    mainPanelRef = panel.get();
    return panel;
}

std::unique_ptr<juce::Component> OrvixEditor::createControlPanel()
{
    return std::make_unique<OrvixCtrlPanel> (*this);
}

std::unique_ptr<juce::Component> OrvixEditor::createControlPanelFrame (cmn::PluginEditor& editor, juce::Component* panel)
{
    if (auto* asControlPanel = dynamic_cast<cmn::PluginControlPanel*> (panel))
        return std::make_unique<OrvixControlPanelFrame> (editor, asControlPanel);
    return nullptr;
}
