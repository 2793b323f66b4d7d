#pragma once

#include "ViewStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace bdx
{
/** The grab handle of the equaliser chart: a transparent component over the handle's travel holding
    one small toggle button, the knob, which the user presses and drags. Keeps the knob's position as
    normalised coordinates of its travel rectangle and tells its listeners about drags and hovering.
    Knows nothing of parameters. */
class Dragger : public juce::Component
{
public:
    /** Told about a dragger's drags and hover changes. [message thread] */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void draggerMoved (Dragger&) = 0;
        virtual void draggerDragStarted (Dragger&) = 0;
        virtual void draggerDragEnded (Dragger&) = 0;
        virtual void draggerHoverStarted (Dragger&) = 0;
        virtual void draggerHoverEnded (Dragger&) = 0;
    };

    /** The knob: clicks do not toggle it; the dragger switches it on when pressed, owners switch it off. */
    class DraggerButton : public juce::ToggleButton
    {
    public:
        explicit DraggerButton (Dragger& owner);

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;

    private:
        Dragger& dragger;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggerButton)
    };

    /** Draws the knob as a ring, square or diamond in the dragger's colour, with a halo when selected,
        under the mouse or marked. */
    class CompLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        CompLookAndFeel (Dragger& owner, ViewStyle& style);

        void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown) override;

    private:
        void makeShapes (juce::Rectangle<float> square);

        Dragger& dragger;
        juce::Path outerPath;
        juce::Path innerPath;
        juce::Rectangle<float> bodySquare;
        ViewStyle& style;
        juce::Rectangle<float> shapesSquare; // the square the shapes were last made for
        int shapesKind = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompLookAndFeel)
    };

    enum Kind
    {
        ring = 0,
        square = 1,
        diamond = 2
    };

    explicit Dragger (ViewStyle& style);
    ~Dragger() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    void resized() override;

    /** The dragger's own callbacks see the knob's mouse events (it listens to the knob). */
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    /** Reports a hover change to the listeners when it differs from the last one reported. */
    void setHovered (bool isOn);

    /** Travel rectangle and knob placed from the margins and the normalised position. */
    void updateLayout();

    ViewStyle& getStyle() const noexcept { return style; }

    std::function<void()> onClick;
    std::function<void()> onStateChange;

private:
    ViewStyle& style;

public:
    DraggerButton button { *this };

private:
    CompLookAndFeel lookAndFeel { *this, style };
    juce::ComponentDragger componentDragger;
    juce::ComponentBoundsConstrainer constrainer;

public:
    bool marked = false;
    bool pressed = false;
    std::atomic<bool> hovered { false };
    juce::Colour colour;
    int kind = ring;
    char label = ' ';
    float labelScale = 1.0f;
    /** Knob centre in the travel rectangle: x grows to the right, y upwards (1 at the top). */
    std::atomic<float> x { 0.0f };
    std::atomic<float> y { 0.0f };
    juce::Rectangle<float> track;
    float leftMargin = 0.0f;
    float rightMargin = 0.0f;
    float topMargin = 0.0f;
    float bottomMargin = 0.0f;
    /** The knob's side in font heights. */
    std::atomic<float> sizeFactor { 1.0f };

private:
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dragger)
};
} // namespace bdx
