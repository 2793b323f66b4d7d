/*
 * Covers itself with a toggle button that an attachment ties to the parameter, and paints skin
 * frame 0 or 1 from the button's state. The button takes the clicks, so bounds and tooltip are
 * passed on to it.
 */
#include "ParamSwitch.h"

#include <framework/processor/PluginProcessor.h>

namespace cmn
{
ParamSwitch::ParamSwitch (PluginProcessor* ownerProcessor, juce::RangedAudioParameter& parameter, ControlImageStrip* ownedSkin)
    : ParamControlBase (ownerProcessor, ownedSkin),
      parameterId (parameter.getParameterID()),
      parameterName (parameter.getName (64))
{
    button.setName (parameterId);
    button.setClickingTogglesState (true);
    button.setOpaque (false);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // The button stays unattached when the tree does not hold the id.
    if (owner != nullptr && owner->params.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<cmn::ButtonAttachment> (owner->params, parameterId, button);

    addAndMakeVisible (button, 0);
}

ParamSwitch::~ParamSwitch()
{
    // The attachment was given the button, so it goes while the button still exists.
    attachment.reset();
}

void ParamSwitch::resized()
{
    button.setBounds (getLocalBounds());
}

void ParamSwitch::setTooltip (const juce::String& newTooltip)
{
    ParamControlBase::setTooltip (newTooltip);
    button.setTooltip (newTooltip);
}

ParamSwitch::SwitchButton::SwitchButton (ParamSwitch& switchOwner)
    : owner (switchOwner)
{
}

void ParamSwitch::SwitchButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto* skin = owner.getSkin();
    // Without an image nothing is painted, though the button still takes clicks.
    if (skin == nullptr || ! skin->hasImage())
        return;

    g.setColour (juce::Colour (0xffc0c0c0).withAlpha ((juce::uint8) (shouldDrawButtonAsHighlighted ? 230 : 255)));
    skin->drawFrame (g, getToggleState() ? 1 : 0, getLocalBounds().toFloat());
}
} // namespace cmn
