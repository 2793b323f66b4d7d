/*
 * Starts panels at 250 by 250 and fills their whole area, as the opaque flag requires.
 */
#include "PluginPanel.h"

#include "PluginLookAndFeel.h"

namespace cmn
{
PluginPanel::PluginPanel (PluginEditor& owner)
    : editor (&owner)
{
    setOpaque (true);
    setSize (250, 250);
}

PluginPanel::~PluginPanel() = default;

void PluginPanel::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->panelColour);
}
} // namespace cmn
