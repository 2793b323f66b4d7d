#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace cmn
{
/** A drawer that slides in from its parent's left edge over the parent's content; while it is open the rest of
    the parent is dimmed and a click there closes it. A drag that enters it from outside can push it shut. */
class PluginSidePanel : public juce::Component,
                        public juce::ComponentListener,
                        public juce::ChangeListener
{
public:
    /** Dims the drawer's parent while the drawer overlaps it and closes the drawer on a click. */
    class DismissComponent : public juce::Component, public juce::ComponentListener
    {
    public:
        explicit DismissComponent (PluginSidePanel& panel);
        ~DismissComponent() override;

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
        /** Covers the whole parent while the drawer overlaps it (or when forced), else shrinks to nothing. */
        void updateBounds (bool force);

    private:
        PluginSidePanel* panel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DismissComponent)
    };

    /** The embedded close icon. */
    static constexpr int closeIconId = 64012;

    explicit PluginSidePanel (const juce::String& title);
    ~PluginSidePanel() override;

    /** Slides the drawer in (true) or out (false); nothing before it has a parent. */
    void showOrHide (bool show);
    /** Where the drawer belongs in a parent for the current showing state. */
    juce::Rectangle<int> calculateBoundsInParent (juce::Component& parentComponent) const;
    void setDismissOnOutsideClick (bool shouldDismiss);
    /** Takes ownership; replaces the title label in the title strip (the close button stays in front). */
    void setTitleBarComponent (juce::Component* component);
    /** Takes ownership; fills the drawer below the title strip. */
    void setContent (juce::Component* component);

    bool isPanelShowing() const noexcept { return isShowing; }
    juce::Component* getContent() const noexcept { return contentComponent.get(); }
    juce::Component* getTitleBarComponent() const noexcept { return titleBarComponent.get(); }
    juce::Button& getDismissButton() noexcept { return *dismissButton; }
    DismissComponent* getDismissComponent() const noexcept { return dismissComponent.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Called whenever the drawer has moved. */
    std::function<void()> onPanelMove;
    /** Called with the showing flag when a slide has finished. */
    std::function<void (bool)> onPanelShowHide;

    int panelWidth = 250;
    int shadowWidth = 15;
    int titleBarHeight = 30;
    /** False makes showing and hiding jump instead of slide. */
    bool animate = true;

private:
    void applyLookAndFeel();
    void slideTo (juce::Rectangle<int> target);
    void finishSlide();

    juce::Component* parent = nullptr;
    std::unique_ptr<juce::Component> titleBarComponent;
    std::unique_ptr<juce::Component> contentComponent;
    juce::Label titleLabel { "titleLabel" };
    std::unique_ptr<juce::DrawableButton> dismissButton;
    juce::Rectangle<int> shadowArea;
    bool isOnLeft = true;
    bool isShowing = false;
    juce::Rectangle<int> startingBounds;
    bool shouldResize = false;
    int amountMoved = 0;
    bool shouldShowDismissButton = true;
    bool dismissOnOutsideClick = true;
    std::unique_ptr<DismissComponent> dismissComponent;
    /** The picture of the drawer that the animator slides in its place; gone when the slide ends. */
    juce::Component::SafePointer<juce::Component> slidePicture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSidePanel)
};
} // namespace cmn
