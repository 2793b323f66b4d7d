/*
 * Binds sliders, buttons and combo boxes to value-tree parameters by id. The slider binding is
 * handed to the caller, while the list functions append theirs to the caller's array, so the
 * caller decides how long each binding lasts.
 */
#include "ParameterAttachments.h"

namespace bdx
{
std::unique_ptr<cmn::SliderParameterAttachment> createSliderAttachment (juce::AudioProcessorValueTreeState& tree,
                                                                         const std::string& parameterId, juce::Slider& slider)
{
    // The attachment takes the parameter by reference, so an unknown id has to be caught here,
    // before the dereference.
    auto* parameter = tree.getParameter (juce::String (parameterId));
    if (parameter == nullptr)
        return {};

    return std::make_unique<cmn::SliderParameterAttachment> (*parameter, slider, tree.undoManager);
}

void createButtonAttachments (const std::vector<juce::Button*>& buttons, const std::vector<std::string>& parameterIds,
                              juce::AudioProcessorValueTreeState& tree,
                              juce::OwnedArray<cmn::ButtonAttachment>& attachments)
{
    jassert (buttons.size() == parameterIds.size());
    // In a build without assertions the shorter list decides: 5 buttons with 3 ids bind the first
    // 3 buttons.
    for (size_t i = 0; i < juce::jmin (buttons.size(), parameterIds.size()); ++i)
        attachments.add (new cmn::ButtonAttachment (tree, juce::String (parameterIds[i]), *buttons[i]));
}

void createComboBoxAttachments (const std::vector<juce::ComboBox*>& comboBoxes, const std::vector<std::string>& parameterIds,
                                juce::AudioProcessorValueTreeState& tree,
                                juce::OwnedArray<cmn::ComboBoxAttachment>& attachments)
{
    jassert (comboBoxes.size() == parameterIds.size());
    for (size_t i = 0; i < juce::jmin (comboBoxes.size(), parameterIds.size()); ++i)
        attachments.add (new cmn::ComboBoxAttachment (tree, juce::String (parameterIds[i]), *comboBoxes[i]));
}
} // namespace bdx
