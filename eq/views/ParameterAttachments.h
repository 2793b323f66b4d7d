#pragma once

#include <framework/editor/ControlAttachments.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

/** Binding the equaliser widgets to parameters of a value-tree state by id. */
namespace bdx
{
/** The slider bound to the tree's parameter of that id with the tree's undo manager; empty when the
    tree has no such parameter. */
std::unique_ptr<cmn::SliderParameterAttachment> createSliderAttachment (juce::AudioProcessorValueTreeState& tree,
                                                                         const std::string& parameterId, juce::Slider& slider);

/** Appends one attachment per button, button i bound to id i; an id that names no parameter binds nothing. */
void createButtonAttachments (const std::vector<juce::Button*>& buttons, const std::vector<std::string>& parameterIds,
                              juce::AudioProcessorValueTreeState& tree,
                              juce::OwnedArray<cmn::ButtonAttachment>& attachments);

/** As createButtonAttachments, for combo boxes. */
void createComboBoxAttachments (const std::vector<juce::ComboBox*>& comboBoxes, const std::vector<std::string>& parameterIds,
                                juce::AudioProcessorValueTreeState& tree,
                                juce::OwnedArray<cmn::ComboBoxAttachment>& attachments);
} // namespace bdx
