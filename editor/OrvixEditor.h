#pragma once

#include "DisplaySourceHost.h"
#include "OrvixLookAndFeel.h"
#include "PlotViewHost.h"

#include <framework/editor/ControlAttachments.h>
#include <framework/editor/PluginEditor.h>

#include <memory>

class OrvixPanel;

/** The compressor's editor: the framework editor with the compressor's main panel, control panel and frame, the
    "Mix" slider in the status bar, its own look-and-feel, first size and size limits. The display source
    comes first: it outlives the views the framework editor deletes. */
class OrvixEditor : public DisplaySourceHost, public cmn::PluginEditor, public PlotViewHost
{
public:
    static constexpr int firstWidth = 1500;
    static constexpr int firstHeight = 870;

    /** The processor is the compressor's. */
    explicit OrvixEditor (cmn::PluginProcessor& processor);
    ~OrvixEditor() override;

    /** The PlotFlags the plot shows now; 0 when the main panel or its plot is gone. */
    int getShownViews() override;
    /** The views the frame's toggles chose, applied by the main panel when it is there. */
    void setShownViews (int mask) override;
    /** The main panel, null before initialise made it and after it went. */
    OrvixPanel* getOrvixPanel() const noexcept;

    int getLogoImageId() override { return 1; }
    void getSizeLimits (int& minWidth, int& minHeight, int& maxWidth, int& maxHeight) override;
    std::unique_ptr<cmn::PluginPanel> createMainPanel() override;
    std::unique_ptr<juce::Component> createControlPanel() override;
    std::unique_ptr<juce::Component> createControlPanelFrame (cmn::PluginEditor& editor, juce::Component* panel) override;

    /** The first size on a display whose user area is the given one: 1500 x 870, less where the area is
        smaller than that plus a 40-pixel margin. */
    static juce::Point<int> getFirstSize (juce::Rectangle<int> userArea);

private:
    void createMixSlider();

    /** Another editor's look-and-feel may be the default when this one opens and be deleted before this one
        closes: held weakly, and put back only while the default is still this editor's. */
    juce::WeakReference<juce::LookAndFeel> previousDefaultLookAndFeel;
    std::unique_ptr<OrvixLookAndFeel> lookAndFeel;
    std::unique_ptr<cmn::SliderAttachment> mixAttachment;
    juce::Component::SafePointer<OrvixPanel> mainPanelRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvixEditor)
};
