#pragma once

#include "PluginPanel.h"
#include "SpectrumComp.h"

namespace cmn
{
/** A panel holding one analyser display and the grid labels around it. */
class SpectrumPanel : public PluginPanel
{
public:
    explicit SpectrumPanel (PluginEditor& editor);
    ~SpectrumPanel() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    SpectrumComp& getDisplay() noexcept { return *display; }

protected:
    std::unique_ptr<SpectrumComp> display;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumPanel)
};
} // namespace cmn
