/*
 * Stacks the plot, the knee strip and the side-chain panel, and decides which of them show. Every
 * change of view goes through setShownViews, whether it comes from the constructor, the editor or
 * a change of "easy_power"; it updates the plot, the knee strip and the frame's toggle and stores
 * the mask in the processor. resized then shares out the height from the bottom up.
 */
#include "OrvixPanel.h"

#include "AdvParamsPanel.h"
#include "DisplaySourceHost.h"
#include "OrvixControlPanelFrame.h"
#include "OrvixDisplaySources.h"
#include "OrvixEditor.h"
#include "OrvixPanel_PlotPanel.h"
#include "SideChainPanel.h"

#include <compressor/OrvixParams.h>

OrvixPanel::OrvixPanel (cmn::PluginEditor& owner)
    : cmn::PluginPanel (owner),
      sources (*DisplaySourceHost::getViewServices (owner).sources)
{
    setOpaque (true);

    // A mask never set is -1, with all bits on: -1 & 15 gives 15, so a first editor opens with
    // every view.
    const int shownPlots = sources.getShownPlots();
    plotPanel = std::make_unique<PlotPanel> (owner, shownPlots & allViews);
    addAndMakeVisible (*plotPanel);

    if (dynamic_cast<OrvixEditor*> (&owner) != nullptr)
    {
        sideChainPanel = std::make_unique<SideChainPanel> (owner);
        auto& style = sideChainPanel->getStyle();
        sideChainMinimumHeight = juce::roundToInt (20.0f * style.fontHeight.load());
        addAndMakeVisible (*sideChainPanel);
        plotPanel->getDisplay().customBackgroundColour = style.getColourScheme().getBackgroundColour();

        kneePanel = std::make_unique<AdvParamsPanel> (owner);
        // Visibility is set before the panel is added, and addChildComponent leaves it as it is.
        kneePanel->setVisible ((shownPlots & kneeView) != 0);
        addChildComponent (*kneePanel);
    }

    watch.add (sources.getParameters(), OrvixParamIds::easyPower);
    setShownViews (plotPanel->getViewMask() & allowedViews);
}

OrvixPanel::~OrvixPanel()
{
    plotPanel.reset();
    kneePanel.reset();
    sideChainPanel.reset();
}

// The plot's mask keeps the knee bit while easy mode hides the strip, so applying it again brings
// the strip back when easy mode ends.
void OrvixPanel::reapplyShownViews()
{
    setShownViews (plotPanel != nullptr ? plotPanel->getViewMask() & allowedViews : 0);
}

bool OrvixPanel::initialise()
{
    return plotPanel != nullptr ? plotPanel->initialise() : true;
}

void OrvixPanel::setShownViews (int mask)
{
    if (plotPanel != nullptr)
    {
        plotPanel->setShownViews (mask & allowedViews);
        plotPanel->repaint();
    }

    const auto* easyPower = sources.getParameters().getRawParameterValue (OrvixParamIds::easyPower);
    const bool easyOn = easyPower != nullptr && easyPower->load() > 0.0f;

    if (kneePanel != nullptr)
    {
        const bool shown = (mask & kneeView) != 0 && ! easyOn;
        // Laid out again only on a real change, since the plot then gains or loses the strip's
        // height.
        if (shown != kneePanel->isVisible())
        {
            kneePanel->setVisible (shown);
            resized();
        }
    }

    // The frame may not exist yet, as when the constructor calls this; the toggle is then left
    // alone.
    if (auto* frame = dynamic_cast<OrvixControlPanelFrame*> (editor->getControlPanelFrame()))
        if (auto* kneeToggle = frame->getToggle (kneeView))
            kneeToggle->setEnabled (! easyOn);

    // Kept as asked, knee included while easy mode hides it: it comes back when easy mode ends.
    sources.keepShownPlots (mask);
}

void OrvixPanel::resized()
{
    auto height = getHeight();
    const auto width = getWidth();

    if (sideChainPanel != nullptr && plotPanel == nullptr)
    {
        sideChainPanel->setBounds (getLocalBounds());
        return;
    }

    if (sideChainPanel != nullptr)
    {
        if (sideChainPanel->isVisible())
        {
            // At least the minimum, otherwise a third of the height, and never more than there is.
            // With a height of 600 and a minimum of 280 it gets 280, a visible knee strip 36, and
            // the plot the remaining 284.
            const int sideChainHeight = juce::jmin (height, juce::jmax (sideChainMinimumHeight, height / 3));
            sideChainPanel->setBounds (0, height - sideChainHeight, width, sideChainHeight);
            height -= sideChainHeight;
        }
        else
        {
            sideChainPanel->setBounds ({});
        }
    }

    if (kneePanel != nullptr && kneePanel->isVisible())
    {
        const int kneeHeight = juce::jmin (height, kneeStripHeight);
        kneePanel->setBounds (0, height - kneeHeight, width, kneeHeight);
        height -= kneeHeight;
    }

    if (plotPanel != nullptr)
        plotPanel->setBounds (0, 0, width, height);
}
