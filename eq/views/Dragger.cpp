/*
 * Implements a draggable knob whose normalised position and pixel bounds are kept in step. The
 * dragger listens to its child button's mouse events: a press selects the knob and starts the
 * drag, each drag event moves the button and works x and y back out of its new bounds, and a
 * release ends it. updateLayout goes the other way, from x, y and the margins to the button's
 * bounds, and sets the track that dragging divides by, so it has to run after a change to any of
 * these. The look-and-feel reads kind, colour and label from the dragger when it paints.
 */
#include "Dragger.h"

#include <cmath>

namespace bdx
{
//==============================================================================
Dragger::DraggerButton::DraggerButton (Dragger& owner)
    : dragger (owner)
{
    setClickingTogglesState (false);
}

void Dragger::DraggerButton::mouseDown (const juce::MouseEvent& e)
{
    dragger.setHovered (true);
    juce::ToggleButton::mouseDown (e);
}

void Dragger::DraggerButton::mouseMove (const juce::MouseEvent& e)
{
    dragger.setHovered (true);
    juce::ToggleButton::mouseMove (e);
}

void Dragger::DraggerButton::mouseExit (const juce::MouseEvent& e)
{
    dragger.setHovered (false);
    juce::ToggleButton::mouseExit (e);
}

//==============================================================================
Dragger::CompLookAndFeel::CompLookAndFeel (Dragger& owner, ViewStyle& s)
    : dragger (owner),
      style (s)
{
}

// Rebuilds the halo and body outlines only when the square or the kind differs from the last call,
// so repaints for hover or colour reuse them. Anything else that comes to affect the geometry must
// join this check.
void Dragger::CompLookAndFeel::makeShapes (juce::Rectangle<float> q)
{
    if (q == shapesSquare && dragger.kind == shapesKind)
        return;

    shapesSquare = q;
    shapesKind = dragger.kind;
    outerPath.clear();
    innerPath.clear();

    // Narrower than it is tall: in a 30 px square the diamond is 19.8 px wide and 30 px high.
    const auto diamondIn = [] (juce::Path& path, juce::Rectangle<float> r) {
        const auto c = r.getCentre();
        const auto halfWidth = 0.33f * r.getWidth();
        path.startNewSubPath (c.x, r.getY());
        path.lineTo (c.x + halfWidth, c.y);
        path.lineTo (c.x, r.getBottom());
        path.lineTo (c.x - halfWidth, c.y);
        path.closeSubPath();
    };

    const auto side = q.getWidth();
    // The outer path is the halo and bodySquare the smaller body on top, which also bounds the
    // label. For a side of 40 the halo and body squares measure 30 and 21 for a square, 40 and 30
    // for a diamond, 40 and 32 for a ring.
    switch (dragger.kind)
    {
        case square:
            outerPath.addRectangle (q.withSizeKeepingCentre (0.75f * side, 0.75f * side));
            bodySquare = q.withSizeKeepingCentre (0.525f * side, 0.525f * side);
            innerPath.addRectangle (bodySquare);
            break;

        case diamond:
            diamondIn (outerPath, q);
            bodySquare = q.withSizeKeepingCentre (0.75f * side, 0.75f * side);
            diamondIn (innerPath, bodySquare);
            break;

        case ring:
        default:
            outerPath.addEllipse (q);
            bodySquare = q.withSizeKeepingCentre (0.8f * side, 0.8f * side);
            innerPath.addEllipse (bodySquare);
            break;
    }
}

// Paints from back to front: halo, body, label. The halo is a filled shape, and it shows as a
// border only because the body then covers its middle.
void Dragger::CompLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown)
{
    const auto side = (float) juce::jmin (button.getWidth(), button.getHeight());
    makeShapes (button.getLocalBounds().toFloat().withSizeKeepingCentre (side, side));

    const auto isOn = isDown || button.getToggleState();
    const auto markColour = style.getColourScheme().getTextColour();

    if (isOn)
    {
        g.setColour (markColour);
        g.fillPath (outerPath);
    }
    else if (isHighlighted || dragger.marked)
    {
        const auto alpha = juce::jmin (255, juce::roundToInt ((float) markColour.getAlpha() * 0.5f));
        g.setColour (markColour.withAlpha ((juce::uint8) alpha));
        g.fillPath (outerPath);
    }

    const auto colour = dragger.colour;
    if (dragger.kind == ring)
    {
        // A two-pixel dark rim around a disc that lightens under the mouse and darkens while selected.
        g.setColour (colour.darker (0.4f));
        g.fillEllipse (bodySquare);

        auto disc = colour;
        if (isOn)
            disc = colour.darker (0.4f);
        else if (isHighlighted)
            disc = colour.brighter (0.4f);

        g.setColour (disc);
        g.fillEllipse (bodySquare.reduced (2.0f));
    }
    else
    {
        g.setColour (colour);
        g.fillPath (innerPath);
    }

    // A space stands for no label.
    if (dragger.label != ' ')
    {
        g.setFont (style.fontHeight.load() * dragger.labelScale);
        g.setColour (colour.getPerceivedBrightness() <= 0.5f ? juce::Colours::white : juce::Colours::black);
        // The cast through unsigned char keeps a character above 127 from turning negative where
        // char is signed.
        g.drawText (juce::String::charToString ((juce::juce_wchar) (unsigned char) dragger.label), bodySquare,
                    juce::Justification::centred, true);
    }
}

//==============================================================================
Dragger::Dragger (ViewStyle& s)
    : style (s),
      colour (s.bandColours[1 % s.bandColours.size()])
{
    button.addMouseListener (this, false);
    button.setClickingTogglesState (false);
    button.setLookAndFeel (&lookAndFeel);
    // The callback is looked up at click time, so an owner may assign or clear it after
    // construction; calling an empty std::function would throw.
    button.onClick = [this] {
        if (onClick)
            onClick();
    };
    button.onStateChange = [this] {
        if (onStateChange)
            onStateChange();
    };
    addAndMakeVisible (button);
}

Dragger::~Dragger()
{
    // lookAndFeel is declared after button and so is destroyed before it; the button has to let go
    // of it here.
    button.removeMouseListener (this);
    button.setLookAndFeel (nullptr);
}

// The knob and the dragger both report the same mouse events. The exchange lets only a real change
// through, so listeners get one call per transition.
void Dragger::setHovered (bool isOn)
{
    if (hovered.exchange (isOn) == isOn)
        return;

    if (isOn)
        listeners.call ([this] (Listener& l) { l.draggerHoverStarted (*this); });
    else
        listeners.call ([this] (Listener& l) { l.draggerHoverEnded (*this); });
}

void Dragger::resized()
{
    updateLayout();
}

// With margins of 10, a width of 220, x at 0.25 and a 20 px knob, the track is 200 wide and the
// knob's left edge is 50 + 10 - 10 = 50, its centre 60. The vertical term is subtracted because y
// grows upwards while pixels grow downwards.
void Dragger::updateLayout()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    track = { leftMargin, topMargin, w - leftMargin - rightMargin, h - topMargin - bottomMargin };

    const auto e = sizeFactor.load() * style.fontHeight.load();
    button.setBounds (juce::roundToInt (x.load() * track.getWidth() + leftMargin - e / 2.0f),
                      juce::roundToInt (topMargin + track.getHeight() - y.load() * track.getHeight() - e / 2.0f),
                      juce::roundToInt (e), juce::roundToInt (e));

    const auto halfUp = [] (float v) { return (int) std::floor (v + 0.5f); };
    // These are the parts of the knob that must stay inside the dragger at each side. Without
    // margins a 20 px knob gets 10, so its centre stops at the edge; a margin moves that stop
    // inwards.
    constrainer.setMinimumOnscreenAmounts (halfUp (e / 2.0f + topMargin), halfUp (e / 2.0f + leftMargin),
                                           halfUp (e / 2.0f + bottomMargin), halfUp (e / 2.0f + rightMargin));
}

void Dragger::mouseDown (const juce::MouseEvent& e)
{
    setHovered (true);
    pressed = true;
    // Sent synchronously, so the state callback of a newly selected knob has run before listeners
    // hear that the drag started.
    button.setToggleState (true, juce::sendNotificationSync);
    // Remembers where in the knob the press landed, so that the knob does not jump to the pointer
    // on the first move.
    componentDragger.startDraggingComponent (&button, e);
    listeners.call ([this] (Listener& l) { l.draggerDragStarted (*this); });
}

void Dragger::mouseDrag (const juce::MouseEvent& e)
{
    setHovered (true);
    // Without a press there is no start point to drag from.
    if (! pressed)
        return;

    componentDragger.dragComponent (&button, e, &constrainer);

    // An axis without travel (a pass filter's level, a layer of no width) has no position to work
    // out: it keeps the one it has, so the knob's next layout and the bound parameter stay finite.
    const auto b = button.getBounds().toFloat();
    // The inverse of updateLayout: a centre at 60 on a track starting at 10 and 200 wide gives
    // 0.25. Button bounds are whole pixels, so the stored position moves in pixel steps.
    if (track.getWidth() > 0.0f)
        x.store ((b.getCentreX() - track.getX()) / track.getWidth());
    if (track.getHeight() > 0.0f)
        y.store ((track.getBottom() - b.getCentreY()) / track.getHeight());

    // Called after both axes are stored, so listeners read a matching x and y.
    listeners.call ([this] (Listener& l) { l.draggerMoved (*this); });
}

// Leaves the toggle state alone: the knob stays selected after the release.
void Dragger::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    listeners.call ([this] (Listener& l) { l.draggerDragEnded (*this); });
}

void Dragger::mouseMove (const juce::MouseEvent&)
{
    setHovered (true);
}

void Dragger::mouseExit (const juce::MouseEvent&)
{
    // A held button or a finger or pen still on the handle keeps the hover.
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        auto* under = source.getComponentUnderMouse();
        if (under != nullptr && (under == this || isParentOf (under)) && (source.isDragging() || ! source.isMouse()))
            return;
    }

    setHovered (false);
}
} // namespace bdx
