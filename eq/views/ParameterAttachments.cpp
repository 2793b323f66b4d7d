#include "ParameterAttachments.h"

namespace bdx
{
std::unique_ptr<juce::SliderParameterAttachment> createSliderAttachment (juce::AudioProcessorValueTreeState& tree,
                                                                         const std::string& parameterId, juce::Slider& slider)
{
    auto* parameter = tree.getParameter (juce::String (parameterId));
    if (parameter == nullptr)
        return {};

    return std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, tree.undoManager);
}

void createButtonAttachments (const std::vector<juce::Button*>& buttons, const std::vector<std::string>& parameterIds,
                              juce::AudioProcessorValueTreeState& tree,
                              juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachments)
{
    jassert (buttons.size() == parameterIds.size());
    for (size_t i = 0; i < juce::jmin (buttons.size(), parameterIds.size()); ++i)
        attachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (tree, juce::String (parameterIds[i]), *buttons[i]));
}

void createComboBoxAttachments (const std::vector<juce::ComboBox*>& comboBoxes, const std::vector<std::string>& parameterIds,
                                juce::AudioProcessorValueTreeState& tree,
                                juce::OwnedArray<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachments)
{
    jassert (comboBoxes.size() == parameterIds.size());
    for (size_t i = 0; i < juce::jmin (comboBoxes.size(), parameterIds.size()); ++i)
        attachments.add (new juce::AudioProcessorValueTreeState::ComboBoxAttachment (tree, juce::String (parameterIds[i]), *comboBoxes[i]));
}
} // namespace bdx
