// Renders the product's bitmap artwork at build time: the knob, switch and indicator image strips,
// the logo, the control-panel background, the status-bar switch picture and the equaliser pop-up's frame.
//
//   render_artwork <output folder> <regular font .ttf> <bold font .ttf>
//   render_artwork --preview <in.svg|strip.png|artwork folder> <out.png> <size|percent> [aarrggbb replacing black]
//
// Strips are vertical PNGs that carry their frame size in two tEXt chunks ("frame_w=N",
// "frame_h=N") placed before the first IDAT, so that the strip reader finds them without decoding.

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <iostream>

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Path;

namespace palette
{
// These colours are packed as alpha, red, green, blue and are fully opaque. Drawing code that
// wants translucency asks for it on the spot with withAlpha, so a change here alters the hue of
// glows and outlines but not their strength.
const Colour background { 0xff0e1621 };
const Colour panel { 0xff17212b };
const Colour accent { 0xff276899 };
const Colour accentBright { 0xff6ab2f2 };
const Colour text { 0xfffcfcfc };
const Colour textDim { 0xff8b9bb0 };
const Colour outline { 0xff2c3847 };
const Colour ledOff { 0xff27313d };
} // namespace palette

// JUCE's default rotary range for sliders, measured clockwise from twelve o'clock.
constexpr float knobStartAngle = juce::MathConstants<float>::pi * 1.2f;
// The sweep is 1.6 pi, or 288 degrees, from 216 degrees (lower left) through twelve o'clock to 504
// degrees, which is 144 (lower right). Keeping the end above two pi lets an angle be interpolated
// straight across the top without wrapping.
constexpr float knobEndAngle = juce::MathConstants<float>::pi * 2.8f;
// An odd count gives the strip an exact middle: frame 63 has proportion 63 / 126 = 0.5 and points
// straight up. Neighbouring frames differ by 288 / 126, about 2.3 degrees.
constexpr int knobFrames = 127;

// Main fills both faces before it renders anything with text, and clears them before JUCE shuts
// down. In preview mode they stay null, so nothing reached from preview may call makeFont.
juce::Typeface::Ptr regularFace, boldFace;

// The kerning is a proportion of the font height, not pixels, so letter spacing grows with the
// text. Both faces have to be loaded before the first call.
juce::Font makeFont (bool bold, float height, float kerning = 0.0f)
{
    juce::Font f (bold ? boldFace : regularFace);
    f.setHeight (height);
    f.setExtraKerningFactor (kerning);
    return f;
}

// Angles run clockwise from twelve o'clock in radians, the same convention as addCentredArc.
// Pointers, notches, dots and scale ticks placed through here therefore line up with arcs drawn by
// strokeArc for the same angle.
juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
{
    return centre.getPointOnCircumference (radius, angle);
}

// The rounded ends reach half the thickness beyond both angles, so a thick arc covers slightly
// more than the range it is given. Colour or gradient must be set on the graphics context
// beforehand.
void strokeArc (Graphics& g, juce::Point<float> c, float radius, float from, float to, float thickness)
{
    Path p;
    // The last argument starts a new sub-path at the arc's first point. Without it the arc would
    // be joined to the path's previous position by a straight line.
    p.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// The gradient reaches zero alpha exactly at the radius where the ellipse ends, so the glow has no
// visible edge. With black as the colour the same function makes the soft shadows under the knobs
// and thumbs.
void fillGlow (Graphics& g, juce::Point<float> c, float radius, Colour colour)
{
    juce::ColourGradient glow (colour, c.x, c.y, colour.withAlpha (0.0f), c.x + radius, c.y, true);
    g.setGradientFill (glow);
    g.fillEllipse (c.x - radius, c.y - radius, radius * 2.0f, radius * 2.0f);
}

// A round LED, lit or dark, with a bevel so that it reads as a lamp at small sizes.
void drawLed (Graphics& g, juce::Point<float> c, float radius, bool lit, Colour litColour = palette::accentBright)
{
    // The glow goes down first so that the dark bezel and the body cover its middle and only the
    // halo remains. It reaches 2.2 radii: the 54-pixel indicator with radius 11 needs 24.2 pixels
    // of the 27 available, so a larger LED there would soon be clipped by its frame.
    if (lit)
        fillGlow (g, c, radius * 2.2f, litColour.withAlpha (0.45f));

    // The bezel is a fixed 2 pixels wide on each side, whatever the radius, so it does not vanish
    // on small lamps.
    g.setColour (juce::Colour (0xff070b10));
    g.fillEllipse (c.x - radius - 2.0f, c.y - radius - 2.0f, radius * 2.0f + 4.0f, radius * 2.0f + 4.0f);

    const auto base = lit ? litColour : palette::ledOff;
    juce::ColourGradient body (base.brighter (lit ? 0.6f : 0.25f), c.x, c.y - radius, base.darker (lit ? 0.2f : 0.5f), c.x, c.y + radius, false);
    g.setGradientFill (body);
    g.fillEllipse (c.x - radius, c.y - radius, radius * 2.0f, radius * 2.0f);

    // The reflection spans from 0.75 to 0.15 radii above the centre, which keeps it in the upper
    // half where the body gradient is lightest. The dark lamp keeps a faint one so that it still
    // looks like glass.
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.55f : 0.12f));
    g.fillEllipse (c.x - radius * 0.5f, c.y - radius * 0.75f, radius, radius * 0.6f);
}

// A raised, rounded key cap of the given bounds.
void drawKeyCap (Graphics& g, juce::Rectangle<float> r, float corner, bool pressed)
{
    // The cap itself does not move when pressed. The impression of depth comes from the shadow,
    // which shrinks from 2.5 to 1 pixel below the key, together with the darker gradients and
    // weaker rim that follow.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (r.translated (0.0f, pressed ? 1.0f : 2.5f).expanded (1.0f), corner + 1.0f);

    juce::ColourGradient body (Colour (pressed ? 0xff1f2a36 : 0xff34455a), r.getX(), r.getY(), Colour (pressed ? 0xff18222d : 0xff1a2430), r.getX(), r.getBottom(), false);
    g.setGradientFill (body);
    g.fillRoundedRectangle (r, corner);

    juce::ColourGradient rim (Colour (0xff55697f).withAlpha (pressed ? 0.35f : 0.9f), r.getX(), r.getY(), Colour (0xff0b1117), r.getX(), r.getBottom(), false);
    g.setGradientFill (rim);
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.2f);
}

// Expects a proportion from 0 to 1 and paints from back to front: track, value arc, shadow, skirt,
// cap, pointer. Each layer partly covers the one before, so the order matters. Only the value arc,
// the notches and the pointer depend on the proportion; the other layers are the same in every
// frame.
void drawKnobFrame (Graphics& g, float size, float proportion)
{
    // Radii, offsets and line widths below are multiplied by this factor, so the drawing keeps its
    // shape at another size. At the 140 pixels main asks for it is 1.
    const float s = size / 140.0f; // designed on a 140-pixel frame
    const juce::Point<float> c (size * 0.5f, size * 0.5f);
    const float angle = knobStartAngle + proportion * (knobEndAngle - knobStartAngle);

    // Track and value arc.
    const float trackRadius = 60.0f * s;
    g.setColour (Colour (0xff070b10));
    // This stroke is 7 wide and the lighter one on top is 4, which leaves a dark rim of 1.5 on
    // each side of the groove.
    strokeArc (g, c, trackRadius, knobStartAngle, knobEndAngle, 7.0f * s);
    g.setColour (Colour (0xff243242));
    strokeArc (g, c, trackRadius, knobStartAngle, knobEndAngle, 4.0f * s);
    if (proportion > 0.0f)
    {
        // The wide, faint stroke is the halo of the lit arc. It is the outermost part of the knob,
        // reaching 60 + 5.5 = 65.5 of the 70 design pixels from centre to frame edge, so the
        // radius or width can grow by little before the frame cuts it off.
        g.setColour (palette::accentBright.withAlpha (0.18f));
        strokeArc (g, c, trackRadius, knobStartAngle, angle, 11.0f * s);
        // The gradient is fixed to the frame, lower left to upper right, and not to the arc's
        // current end. A given spot on the arc therefore keeps its colour from frame to frame as
        // the arc grows.
        juce::ColourGradient arc (palette::accent, c.x - trackRadius, c.y + trackRadius, palette::accentBright, c.x + trackRadius, c.y - trackRadius, false);
        g.setGradientFill (arc);
        strokeArc (g, c, trackRadius, knobStartAngle, angle, 4.5f * s);
    }

    // Body: shadow, knurled skirt, cap.
    const float bodyRadius = 47.0f * s;
    fillGlow (g, c.translated (0.0f, 5.0f * s), bodyRadius + 9.0f * s, juce::Colours::black.withAlpha (0.7f));
    juce::ColourGradient skirt (Colour (0xff3a4b5f), c.x, c.y - bodyRadius, Colour (0xff101820), c.x, c.y + bodyRadius, false);
    g.setGradientFill (skirt);
    g.fillEllipse (c.x - bodyRadius, c.y - bodyRadius, bodyRadius * 2.0f, bodyRadius * 2.0f);

    g.setColour (Colour (0xff0b1117).withAlpha (0.6f));
    // The 48 notches are 7.5 degrees apart and counted from the pointer's angle, so the skirt
    // turns together with the pointer. Counted from a fixed angle they would stand still while the
    // pointer moved.
    for (int i = 0; i < 48; ++i)
    {
        const auto a = angle + (float) i * juce::MathConstants<float>::twoPi / 48.0f;
        g.drawLine ({ polar (c, bodyRadius - 4.0f * s, a), polar (c, bodyRadius - 0.5f * s, a) }, 1.2f * s);
    }

    const float capRadius = 38.0f * s;
    juce::ColourGradient cap (Colour (0xff2e3d4f), c.x - capRadius * 0.4f, c.y - capRadius, Colour (0xff151e28), c.x + capRadius * 0.3f, c.y + capRadius, false);
    g.setGradientFill (cap);
    g.fillEllipse (c.x - capRadius, c.y - capRadius, capRadius * 2.0f, capRadius * 2.0f);
    juce::ColourGradient capRim (Colour (0xff5a6e85), c.x, c.y - capRadius, Colour (0xff0d141b), c.x, c.y + capRadius, false);
    g.setGradientFill (capRim);
    g.drawEllipse (c.x - capRadius, c.y - capRadius, capRadius * 2.0f, capRadius * 2.0f, 1.5f * s);

    // Pointer.
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The shadow is the same line moved straight down whatever the angle, because the light is
    // taken to come from above. Both lines run from radius 14 to 33 and so stay on the cap, whose
    // radius is 38.
    g.drawLine ({ polar (c.translated (0.0f, 1.5f * s), 14.0f * s, angle), polar (c.translated (0.0f, 1.5f * s), 33.0f * s, angle) }, 5.5f * s);
    g.setColour (palette::text);
    g.drawLine ({ polar (c, 14.0f * s, angle), polar (c, 33.0f * s, angle) }, 4.0f * s);
}

// The easy-mode sensitivity knob: a ring of dots that light up to the value around a large cap.
void drawEasyKnobFrame (Graphics& g, float size, float proportion)
{
    // The design size is 133 here, not 140, and it matches the frame size that the SENSITIVITY
    // entry of knobPlacements gives.
    const float s = size / 133.0f;
    const juce::Point<float> c (size * 0.5f, size * 0.5f);
    const float angle = knobStartAngle + proportion * (knobEndAngle - knobStartAngle);

    // Twenty-five dots make 24 steps of 12 degrees, so the first and last sit on the ends of the
    // sweep and dot 12 sits at twelve o'clock.
    constexpr int dots = 25;
    for (int i = 0; i < dots; ++i)
    {
        const auto t = (float) i / (float) (dots - 1);
        const auto a = knobStartAngle + t * (knobEndAngle - knobStartAngle);
        const auto p = polar (c, 56.0f * s, a);
        // The small tolerance absorbs float rounding when a value falls exactly on a dot: frame 63
        // has proportion 0.5 and lights dots 0 to 12. The second test keeps dot 0 dark at zero,
        // where 0 <= 0 would light it. Frame 1 lights dot 0 alone, and dot 1 (t = 0.0417) follows
        // at frame 6 (0.0476).
        const bool lit = t <= proportion + 1.0e-4f && proportion > 0.0f;
        const float r = 3.2f * s;
        if (lit)
        {
            fillGlow (g, p, r * 3.0f, palette::accentBright.withAlpha (0.35f));
            // Lit dots shift towards the near-white text colour as they climb, by up to a quarter
            // at the last dot.
            g.setColour (palette::accentBright.interpolatedWith (palette::text, 0.25f * t));
        }
        else
        {
            g.setColour (Colour (0xff2a3848));
        }
        g.fillEllipse (p.x - r, p.y - r, r * 2.0f, r * 2.0f);
    }

    const float bodyRadius = 47.0f * s;
    fillGlow (g, c.translated (0.0f, 5.0f * s), bodyRadius + 8.0f * s, juce::Colours::black.withAlpha (0.75f));
    juce::ColourGradient body (Colour (0xff3d5066), c.x, c.y - bodyRadius, Colour (0xff0f171f), c.x, c.y + bodyRadius, false);
    g.setGradientFill (body);
    g.fillEllipse (c.x - bodyRadius, c.y - bodyRadius, bodyRadius * 2.0f, bodyRadius * 2.0f);

    const float capRadius = 40.0f * s;
    juce::ColourGradient cap (Colour (0xff263446), c.x, c.y - capRadius, Colour (0xff17212b), c.x, c.y + capRadius, false);
    cap.addColour (0.5, Colour (0xff1d2936));
    g.setGradientFill (cap);
    g.fillEllipse (c.x - capRadius, c.y - capRadius, capRadius * 2.0f, capRadius * 2.0f);
    g.setColour (palette::accent.withAlpha (0.8f));
    g.drawEllipse (c.x - capRadius, c.y - capRadius, capRadius * 2.0f, capRadius * 2.0f, 1.5f * s);

    // The tip is kept because the glow is centred on it and the pointer ends there. The glow
    // reaches radius 34 + 9 = 43, just over the cap's rim at 40, and is drawn before the pointer
    // so that it does not tint it.
    const auto tip = polar (c, 34.0f * s, angle);
    fillGlow (g, tip, 9.0f * s, palette::accentBright.withAlpha (0.5f));
    g.setColour (palette::text);
    g.drawLine ({ polar (c, 20.0f * s, angle), tip }, 4.5f * s);
}

// A square push key with an LED window at the top; frame 0 off, frame 1 on.
void drawSwitchFrame (Graphics& g, juce::Rectangle<float> frame, bool on)
{
    // The layout is a proportion of the frame, so one function serves both the 60 x 80 and the 33
    // x 60 switch. For 60 x 80 the key is inset by 7.2 and 6.4 pixels and measures 45.6 x 67.2.
    const auto key = frame.reduced (frame.getWidth() * 0.12f, frame.getHeight() * 0.08f);
    drawKeyCap (g, key, key.getWidth() * 0.14f, on);

    // The window is taken from the top 30 percent of the key and then inset. On the 60 x 80 frame
    // that is 20.16 high, reduced by 6.05 above and below, which leaves about 25.5 x 8.1 pixels.
    const auto ledArea = key.withHeight (key.getHeight() * 0.3f).reduced (key.getWidth() * 0.22f, key.getHeight() * 0.09f);
    if (on)
        fillGlow (g, ledArea.getCentre(), ledArea.getWidth() * 0.9f, palette::accentBright.withAlpha (0.4f));
    g.setColour (Colour (0xff070b10));
    g.fillRoundedRectangle (ledArea.expanded (1.5f), 3.0f);
    g.setColour (on ? palette::accentBright : palette::ledOff);
    g.fillRoundedRectangle (ledArea, 2.5f);
    if (on)
    {
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.fillRoundedRectangle (ledArea.withHeight (ledArea.getHeight() * 0.4f).reduced (2.0f, 0.5f), 1.5f);
    }

    // Grip lines in the lower part of the key.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    const auto grip = key.withTrimmedTop (key.getHeight() * 0.55f).reduced (key.getWidth() * 0.28f, key.getHeight() * 0.1f);
    for (int i = 0; i < 3; ++i)
    {
        // Dividing by 2 puts the three lines on the top, middle and bottom of the grip area. On
        // the 60 x 80 frame they fall at about y = 50.1, 58.5 and 66.9.
        const auto y = grip.getY() + grip.getHeight() * (float) i / 2.0f;
        g.drawLine (grip.getX(), y, grip.getRight(), y, 1.2f);
    }
}

// The mode is the frame number of the strip: 0 leaves both lamps dark, 1 lights the upper and 2
// the lower. The lamp heights of 0.28 and 0.72 are repeated in renderPanelBackground for the FULL
// and EASY labels, so change them in both places.
void drawModeIndicatorFrame (Graphics& g, juce::Rectangle<float> frame, int mode)
{
    const auto capsule = frame.reduced (frame.getWidth() * 0.18f, frame.getHeight() * 0.04f);
    g.setColour (Colour (0xff070b10));
    g.fillRoundedRectangle (capsule, capsule.getWidth() * 0.5f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (capsule.reduced (0.5f), capsule.getWidth() * 0.5f, 1.0f);

    const float r = capsule.getWidth() * 0.3f;
    drawLed (g, { capsule.getCentreX(), frame.getY() + frame.getHeight() * 0.28f }, r, mode == 1);
    drawLed (g, { capsule.getCentreX(), frame.getY() + frame.getHeight() * 0.72f }, r, mode == 2);
}

// Computes the checksum that PNG requires, bit by bit and without a table. The value is inverted
// on entry and on return, so the result of one call can be passed as crc to continue over the next
// block; the default of 0 starts afresh.
juce::uint32 crc32 (const juce::uint8* data, size_t size, juce::uint32 crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        // Each round shifts out one bit, low end first. Subtracting the low bit from zero gives a
        // mask of all ones or all zeros, so the polynomial is applied only when the bit was set,
        // without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes one PNG chunk: data length, four-letter type, data, checksum. Both numbers are big-endian
// as the format demands. The type must have at least four characters, because exactly four bytes
// are read from it.
void writeChunk (juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& data)
{
    // Type and data are joined because the checksum covers both, while the length field counts the
    // data alone.
    juce::MemoryBlock typed (type, 4);
    typed.append (data.getData(), data.getSize());
    out.writeIntBigEndian ((int) data.getSize());
    out.write (typed.getData(), typed.getSize());
    out.writeIntBigEndian ((int) crc32 (static_cast<const juce::uint8*> (typed.getData()), typed.getSize()));
}

// Encodes an ARGB image as 8-bit RGBA PNG; a strip gets its frame-size tEXt chunks right before
// the first IDAT.
juce::MemoryBlock encodePng (const juce::Image& image, int frameWidth = 0, int frameHeight = 0)
{
    juce::MemoryOutputStream plain;
    juce::PNGImageFormat().writeImageToStream (image, plain);
    // Images without a frame size are returned as the encoder made them. For a strip, the finished
    // PNG is walked chunk by chunk below and copied with the two text chunks slipped in, so the
    // pixel data is not touched.
    if (frameWidth <= 0)
        return plain.getMemoryBlock();

    const auto* bytes = static_cast<const juce::uint8*> (plain.getData());
    const auto size = plain.getDataSize();
    juce::MemoryOutputStream out;
    out.write (bytes, 8);
    bool textWritten = false;
    // The first 8 bytes are the PNG signature, and each chunk adds 12 bytes to its data: length,
    // type and checksum at 4 each. The header chunk with its 13 data bytes thus takes 25, and the
    // next one starts at 8 + 25 = 33. The condition ensures that a chunk's length and type can be
    // read.
    for (size_t pos = 8; pos + 12 <= size;)
    {
        const auto length = (size_t) juce::ByteOrder::bigEndianInt (bytes + pos);
        const juce::String type (reinterpret_cast<const char*> (bytes + pos + 4), 4);
        // An encoder may split the pixels over several IDAT chunks; the flag makes sure the sizes
        // go in before the first one only.
        if (type == "IDAT" && ! textWritten)
        {
            // The extra byte takes in the string's terminating zero, which PNG requires after a
            // tEXt keyword. The whole of "frame_w=140" is thus the keyword, with empty text after
            // it: 11 characters plus the zero make 12 data bytes. Counting characters as bytes
            // holds because the text is plain ASCII.
            for (auto text : { "frame_w=" + juce::String (frameWidth), "frame_h=" + juce::String (frameHeight) })
                writeChunk (out, "tEXt", juce::MemoryBlock (text.toRawUTF8(), (size_t) text.length() + 1));
            textWritten = true;
        }
        // Chunks are copied whole, checksum included, so nothing has to be recomputed for them.
        out.write (bytes + pos, length + 12);
        pos += length + 12;
    }
    return out.getMemoryBlock();
}

// Draws the frames from top to bottom on a transparent image, frame 0 uppermost; 127 knob frames
// of 140 pixels give a strip 17780 pixels high. The callback draws as if its frame began at 0, 0
// and receives the frame number.
juce::Image renderStrip (int frameWidth, int frameHeight, int frames, const std::function<void (Graphics&, int)>& drawFrame)
{
    juce::Image strip (juce::Image::ARGB, frameWidth, frameHeight * frames, true);
    Graphics g (strip);
    for (int i = 0; i < frames; ++i)
    {
        // Clip and origin accumulate on the context, so both must be undone after each frame;
        // otherwise the offsets would add up and later frames would land in the wrong place.
        Graphics::ScopedSaveState state (g);
        // The clip keeps glows from spilling into the neighbouring frame. It is given in strip
        // coordinates and so has to come before the origin moves: set afterwards, the clip for
        // frame 2 of a 140-pixel strip would begin at 560, not 280.
        g.reduceClipRegion (0, i * frameHeight, frameWidth, frameHeight);
        g.setOrigin (0, i * frameHeight);
        drawFrame (g, i);
    }
    return strip;
}

juce::Image renderLogo()
{
    constexpr float size = 256.0f;
    juce::Image image (juce::Image::ARGB, (int) size, (int) size, true);
    Graphics g (image);
    const juce::Rectangle<float> tile (8.0f, 8.0f, size - 16.0f, size - 16.0f);

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (tile.translated (0.0f, 3.0f), 52.0f);
    juce::ColourGradient fill (Colour (0xff1d2a37), tile.getX(), tile.getY(), palette::background, tile.getRight(), tile.getBottom(), false);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (tile, 50.0f);
    g.setColour (palette::accent.withAlpha (0.7f));
    g.drawRoundedRectangle (tile.reduced (1.5f), 49.0f, 3.0f);

    // Ring of the "O" with the transfer curve of a compressor running through it.
    const juce::Point<float> c (size * 0.5f, size * 0.5f);
    // The ring is stroked 20 wide, so it covers radii 64 to 84. Its glow ends at 104, inside the
    // tile, which extends 120 from the centre.
    const float ringRadius = 74.0f;
    fillGlow (g, c, ringRadius + 30.0f, palette::accent.withAlpha (0.35f));
    juce::ColourGradient ring (palette::accentBright, c.x - ringRadius, c.y - ringRadius, palette::accent, c.x + ringRadius, c.y + ringRadius, false);
    g.setGradientFill (ring);
    Path ringPath;
    ringPath.addCentredArc (c.x, c.y, ringRadius, ringRadius, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);
    g.strokePath (ringPath, juce::PathStrokeType (20.0f));

    Path curve;
    // The curve rises one to one up to the knee, from (70, 186) to (116, 140), and flattens above
    // it: the last stretch goes 36 across for 14 up, a ratio of roughly 2.6 to 1. The knee point
    // itself is only the control point of the bend, so the line passes near it, not through it.
    const juce::Point<float> start (c.x - 58.0f, c.y + 58.0f), knee (c.x + 4.0f, c.y - 4.0f), end (c.x + 62.0f, c.y - 26.0f);
    curve.startNewSubPath (start);
    curve.lineTo (knee.translated (-16.0f, 16.0f));
    curve.quadraticTo (knee, knee.translated (22.0f, -8.0f));
    curve.lineTo (end);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // The shadow is the same path, drawn wider and moved down by the transform, so it has to be
    // stroked before the light curve.
    g.strokePath (curve, juce::PathStrokeType (13.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), juce::AffineTransform::translation (0.0f, 3.0f));
    g.setColour (palette::text);
    g.strokePath (curve, juce::PathStrokeType (10.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    drawLed (g, knee.translated (3.0f, -3.0f), 8.0f, true);
    return image;
}

// The equaliser band pop-up's frame: only its alpha is used (the pop-up tints it in the band colour).
// A 96-pixel square whose edges fade out over 20 pixels: alpha = row profile x column profile / 255.
juce::Image renderPopupFrame()
{
    constexpr int size = 96;
    constexpr int fade[] = { 0, 1, 5, 13, 28, 48, 75, 106, 140, 172, 199, 220, 234, 243, 248, 251, 253, 253, 254, 254 };
    const auto profile = [&fade] (int i) {
        // Distance to the nearer edge makes the profile symmetrical: positions 0 and 95 both read
        // entry 0 and are fully transparent, while 20 to 75 lie past the table and get 255.
        const auto fromEdge = juce::jmin (i, size - 1 - i);
        return fromEdge < (int) std::size (fade) ? fade[fromEdge] : 255;
    };

    juce::Image image (juce::Image::ARGB, size, size, true);
    // Multiplying the two profiles rounds the corners off. Five pixels in from one edge alone the
    // alpha is 48, but five pixels in from two edges it is 48 * 48 / 255 = 9 in whole numbers.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.setPixelAt (x, y, Colour ((juce::uint8) 255, (juce::uint8) 255, (juce::uint8) 255, (juce::uint8) (profile (x) * profile (y) / 255)));
    return image;
}

// Although this is a strip, main stores it with a frame size of 0, so the PNG carries no size
// chunks and preview would show both frames as one picture.
juce::Image renderStatusSwitch()
{
    // Two frames of 134 x 64 stacked: the upper one off, the lower one on.
    return renderStrip (134, 64, 2, [] (Graphics& g, int frame) {
        const bool on = frame == 1;
        const juce::Rectangle<float> track (7.0f, 10.0f, 120.0f, 44.0f);
        const float r = track.getHeight() * 0.5f;
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRoundedRectangle (track.translated (0.0f, 1.5f), r);
        juce::ColourGradient fill (on ? palette::accentBright : Colour (0xff0a1017), 0.0f, track.getY(), on ? palette::accent : Colour (0xff1a242f), 0.0f, track.getBottom(), false);
        g.setGradientFill (fill);
        g.fillRoundedRectangle (track, r);
        g.setColour (on ? palette::accentBright.brighter (0.2f) : Colour (0xff484848));
        g.drawRoundedRectangle (track.reduced (1.0f), r - 1.0f, 2.0f);

        // The track is 44 high, so r is 22 and the thumb's radius 16, which leaves 6 pixels of
        // track around it. Its centre sits at x = 29 when off and 105 when on, r in from the
        // respective end.
        const float thumbRadius = r - 6.0f;
        const juce::Point<float> thumb (on ? track.getRight() - r : track.getX() + r, track.getCentreY());
        fillGlow (g, thumb.translated (0.0f, 2.0f), thumbRadius + 6.0f, juce::Colours::black.withAlpha (0.5f));
        juce::ColourGradient knob (on ? palette::text : Colour (0xffa9b4c2), 0.0f, thumb.y - thumbRadius, on ? Colour (0xffd8e4f0) : Colour (0xff6d7a8a), 0.0f, thumb.y + thumbRadius, false);
        g.setGradientFill (knob);
        g.fillEllipse (thumb.x - thumbRadius, thumb.y - thumbRadius, thumbRadius * 2.0f, thumbRadius * 2.0f);
    });
}

juce::Image renderFaderBar()
{
    // 540 x 14, opaque: dark green at the low (left) end to amber at the high end, lighter across the middle
    // of its thickness.
    juce::Image image (juce::Image::RGB, 540, 14, true);
    const Colour low (0xff426a02), high (0xffe1b736);
    for (int x = 0; x < image.getWidth(); ++x)
    {
        // Dividing by the width less one makes the first column exactly the low colour and the
        // last, column 539, exactly the high one.
        const auto along = low.interpolatedWith (high, (float) x / (float) (image.getWidth() - 1));
        for (int y = 0; y < image.getHeight(); ++y)
        {
            // Sampling at pixel centres keeps the bar symmetrical: rows 6 and 7 both give 1 - 0.5
            // / 7 = 0.93, rows 0 and 13 both 0.07. Squaring then concentrates the light in the
            // middle, about 0.30 of brightening there and almost none at the edges.
            const float across = 1.0f - std::abs ((float) y + 0.5f - 7.0f) / 7.0f;
            image.setPixelAt (x, y, along.brighter (0.35f * across * across));
        }
    }
    return image;
}

juce::Image renderMeterBar()
{
    // 14 x 540, opaque: amber at the top through yellow-green to green at the bottom, each row darker
    // towards the right edge (to about two thirds).
    juce::Image image (juce::Image::RGB, 14, 540, true);
    // The gradient is never painted with; it only serves as a colour table that is read by
    // proportion, so its end points have no effect on the picture.
    juce::ColourGradient along (Colour (0xfffacc3b), 0.0f, 0.0f, Colour (0xff4a7602), 0.0f, 539.0f, false);
    // The middle colour is reached 45 percent of the way down, at about row 243 of 540.
    along.addColour (0.45, Colour (0xffb5c21e));
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto row = along.getColourAtPosition ((double) y / (double) (image.getHeight() - 1));
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // Runs from 1 in the left column to 0.67 in the right one and scales the three colour
            // channels, leaving the alpha at 1.
            const float shade = 1.0f - 0.33f * (float) x / (float) (image.getWidth() - 1);
            image.setPixelAt (x, y, Colour::fromFloatRGBA (row.getFloatRed() * shade, row.getFloatGreen() * shade, row.getFloatBlue() * shade, 1.0f));
        }
    }
    return image;
}

juce::Image renderMeterBarReduced()
{
    // 14 x 100, opaque: red, lighter at the left edge than at the right, slightly darker towards the bottom.
    juce::Image image (juce::Image::RGB, 14, 100, true);
    const Colour left (0xfffc5656), right (0xffa63b3c);
    for (int x = 0; x < image.getWidth(); ++x)
    {
        // The horizontal blend is fixed per column; the inner loop then only darkens it, from
        // nothing in the top row to 0.15 in the bottom one.
        const auto column = left.interpolatedWith (right, (float) x / (float) (image.getWidth() - 1));
        for (int y = 0; y < image.getHeight(); ++y)
            image.setPixelAt (x, y, column.darker (0.15f * (float) y / (float) (image.getHeight() - 1)));
    }
    return image;
}

juce::Image renderFaderThumb (Colour grip)
{
    // 63 x 74 with transparency: a rounded cap with a centre line, for the level faders and the status-bar slider.
    juce::Image image (juce::Image::ARGB, 63, 74, true);
    Graphics g (image);
    // The cap is centred in the 63 x 74 image, at (31.5, 37). The margin below is needed for the
    // shadow, which is moved down 3 and widened by 2 and so ends at y = 73, one pixel inside the
    // image.
    const juce::Rectangle<float> cap (14.0f, 6.0f, 35.0f, 62.0f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (cap.translated (0.0f, 3.0f).expanded (2.0f), 8.0f);
    juce::ColourGradient fill (Colour (0xffdfe6ee), 0.0f, cap.getY(), Colour (0xff7d8a99), 0.0f, cap.getBottom(), false);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (cap, 7.0f);
    g.setColour (Colour (0xff2c3847));
    g.drawRoundedRectangle (cap.reduced (0.5f), 7.0f, 1.0f);
    g.setColour (grip);
    g.fillRect (cap.getCentreX() - 1.5f, cap.getY() + 8.0f, 3.0f, cap.getHeight() - 16.0f);
    return image;
}

// Where the product's control panel puts its controls, as fractions of the panel (x, y, w, h),
// and the design area that maps a strip frame into that box; the background labels follow them.
struct ControlPlacement
{
    const char* label;
    double x, y, w, h;
    // The design values are in the pixels of a strip frame and frameSize is that frame's side.
    // Besides scaling, frameSize tells the two kinds of knob apart: renderPanelBackground and
    // preview treat 140 as a standard knob and anything else as the easy one.
    float frameSize, designX, designY, designSize;
};

// Both the painted labels and scales and the preview's knobs are placed from this table, so an
// entry changed here moves them together.
const ControlPlacement knobPlacements[] = {
    { "THRESHOLD", 0.0719424, 0.38, 0.08753, 0.457547, 140.0f, 5.0f, -15.0f, 128.0f },
    { "RATIO", 0.184652, 0.38, 0.08753, 0.457547, 140.0f, 5.0f, -15.0f, 128.0f },
    { "ATTACK", 0.297362, 0.38, 0.08753, 0.457547, 140.0f, 5.0f, -15.0f, 128.0f },
    { "RELEASE", 0.410072, 0.38, 0.08753, 0.457547, 140.0f, 5.0f, -15.0f, 128.0f },
    { "KNEE", 0.521583, 0.38, 0.08753, 0.457547, 140.0f, 5.0f, -15.0f, 128.0f },
    { "MAKE-UP", 0.641487, 0.38, 0.08753, 0.457547, 140.0f, 5.0f, -15.0f, 128.0f },
    { "SENSITIVITY", 0.838129, 0.448113, 0.0719424, 0.448113, 133.0f, 3.0f, -15.0f, 125.0f },
};

// The square frame of a knob as the control panel draws it, in background pixels.
juce::Rectangle<float> knobFrameBounds (const ControlPlacement& p, float width, float height)
{
    // Fits a square into the control's box, centres it and maps the design area into it. For
    // THRESHOLD on the 2084 x 531 panel the box is 182.4 x 243.0, so the square is 182.4 and k is
    // 182.4 / 140 = 1.303. The frame comes out at about (156.4, 212.5) with a side of 166.8. The
    // negative designY lifts it above the middle of the box.
    const juce::Rectangle<float> box ((float) p.x * width, (float) p.y * height, (float) p.w * width, (float) p.h * height);
    const float fitted = juce::jmin (box.getWidth(), box.getHeight());
    const auto placed = juce::Rectangle<float> (fitted, fitted).withCentre (box.getCentre());
    const float k = fitted / p.frameSize;
    return { placed.getX() + p.designX * k, placed.getY() + p.designY * k, p.designSize * k, p.designSize * k };
}

void drawLabel (Graphics& g, const juce::String& text, juce::Point<float> centre, float height, Colour colour, bool bold = true)
{
    g.setColour (colour);
    g.setFont (makeFont (bold, height, 0.12f));
    // The box is 400 wide and centred on the given point, so the label stays centred whatever its
    // length. The final argument turns off ellipses for text that does not fit.
    g.drawText (text, juce::Rectangle<float> (400.0f, height * 1.4f).withCentre (centre), juce::Justification::centred, false);
}

void drawSection (Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (r.translated (0.0f, 4.0f), 22.0f);
    juce::ColourGradient fill (Colour (0xff1b2631), 0.0f, r.getY(), Colour (0xff141d26), 0.0f, r.getBottom(), false);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (r, 22.0f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (r.reduced (1.0f), 21.0f, 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.04f));
    // The faint highlight stops 24 pixels short of each side, just past the corner radius of 22,
    // so it stays on the straight part of the top edge.
    g.drawLine (r.getX() + 24.0f, r.getY() + 3.5f, r.getRight() - 24.0f, r.getY() + 3.5f, 2.0f);
}

juce::Image renderPanelBackground()
{
    // Knobs and switches are placed as fractions of this size, but the sections, headers and edge
    // marks below use fixed pixels. A different size would move the labels and scales and leave
    // the frames around them where they are.
    constexpr int width = 2084, height = 531;
    const float w = (float) width, h = (float) height;
    juce::Image image (juce::Image::ARGB, width, height, true);
    Graphics g (image);

    juce::ColourGradient base (Colour (0xff1a2430), 0.0f, 0.0f, Colour (0xff0f161e), 0.0f, h, false);
    g.setGradientFill (base);
    g.fillRect (0.0f, 0.0f, w, h);
    g.setColour (Colour (0xff2a3644));
    g.drawRect (0.0f, 0.0f, w, h, 2.0f);

    const juce::Rectangle<float> fullSection (118.0f, 24.0f, 1470.0f, 484.0f);
    const juce::Rectangle<float> easySection (1604.0f, 24.0f, 462.0f, 484.0f);
    drawSection (g, fullSection);
    drawSection (g, easySection);

    // Left edge: the product's mark, turned on its side.
    {
        Graphics::ScopedSaveState state (g);
        // A quarter turn anticlockwise about (60, 265.5). The text box below has its centre on
        // that same point, so it stays put while its 520 pixels of width become height, from y =
        // 5.5 to 525.5. The saved state ends the rotation with this block; without it everything
        // drawn afterwards would be turned too.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 60.0f, h * 0.5f));
        g.setColour (palette::text);
        g.setFont (makeFont (true, 46.0f, 0.35f));
        g.drawText ("ORVIX", juce::Rectangle<float> (-200.0f, h * 0.5f - 28.0f, 520.0f, 56.0f), juce::Justification::centred, false);
    }
    g.setColour (palette::accent);
    g.fillRoundedRectangle (56.0f, 40.0f, 8.0f, 90.0f, 4.0f);
    g.fillRoundedRectangle (56.0f, h - 130.0f, 8.0f, 90.0f, 4.0f);

    // Section headers.
    g.setFont (makeFont (true, 30.0f, 0.25f));
    g.setColour (palette::text);
    g.drawText ("COMPRESSOR", juce::Rectangle<float> (fullSection.getX() + 40.0f, 44.0f, 400.0f, 40.0f), juce::Justification::centredLeft, false);
    g.setFont (makeFont (false, 22.0f, 0.2f));
    g.setColour (palette::textDim);
    g.drawText ("FULL CONTROL", juce::Rectangle<float> (fullSection.getX() + 40.0f, 84.0f, 400.0f, 30.0f), juce::Justification::centredLeft, false);
    g.setColour (palette::outline);
    g.fillRect (fullSection.getX() + 40.0f, 124.0f, 960.0f, 2.0f);

    g.setFont (makeFont (true, 30.0f, 0.25f));
    g.setColour (palette::text);
    g.drawText ("EASY", juce::Rectangle<float> (easySection.getX() + 30.0f, 44.0f, 300.0f, 40.0f), juce::Justification::centredLeft, false);
    g.setFont (makeFont (false, 22.0f, 0.2f));
    g.setColour (palette::textDim);
    g.drawText ("ONE-KNOB MODE", juce::Rectangle<float> (easySection.getX() + 30.0f, 84.0f, 300.0f, 30.0f), juce::Justification::centredLeft, false);

    // Knob labels and scales, placed where the control panel draws each knob.
    for (const auto& knob : knobPlacements)
    {
        const auto frame = knobFrameBounds (knob, w, h);
        const auto c = frame.getCentre();
        // 60 / 70 is the track radius over the half frame in drawKnobFrame, so this is the radius
        // of the painted track, about 71.5 pixels for THRESHOLD. If the track radius changes
        // there, it must change here.
        const float ringRadius = frame.getWidth() * 0.5f * (60.0f / 70.0f);
        // Drawn before the frame-size test below, so the easy knob gets its label even though it
        // gets no scale.
        drawLabel (g, knob.label, { c.x, frame.getY() - 34.0f }, 26.0f, Colour (0xffc6d2df));
        if (knob.frameSize != 140.0f)
            continue; // the easy knob carries its own ring of dots
        g.setColour (Colour (0xff3a4a5c));
        // Eleven ticks, 28.8 degrees apart, follow the same sweep as the pointer, with longer ones
        // at 0, 5 and 10. They begin 10 pixels outside the track's centre line, clear of the value
        // arc's halo, which reaches about 6.6 pixels at this scale.
        for (int i = 0; i <= 10; ++i)
        {
            const auto a = knobStartAngle + (float) i / 10.0f * (knobEndAngle - knobStartAngle);
            const float outer = ringRadius + ((i % 5 == 0) ? 22.0f : 16.0f);
            g.drawLine ({ polar (c, ringRadius + 10.0f, a), polar (c, outer, a) }, (i % 5 == 0) ? 3.0f : 2.0f);
        }
    }

    // Switch and indicator labels.
    drawLabel (g, "AUTO", { 0.718225f * w + 0.0323741f * w * 0.5f, 0.273585f * h - 16.0f }, 20.0f, Colour (0xffc6d2df));
    // These fractions repeat the boxes in preview's table of switches and indicators: left edge
    // plus half the width centres the label, and the pixel offset lifts it above the top edge.
    // POWER lands at about (1677, 140). A control that moves has to be changed in both places.
    drawLabel (g, "POWER", { 0.781775f * w + 0.0455635f * w * 0.5f, 0.29717f * h - 18.0f }, 22.0f, Colour (0xffc6d2df));
    drawLabel (g, "VOCAL", { 0.936451f * w + 0.028777f * w * 0.5f, 0.523585f * h - 16.0f }, 20.0f, Colour (0xffc6d2df));
    // The mode and ACTIVE labels stand to the left of their indicators, right-aligned to end 6
    // pixels before the indicator's box.
    const float modeRight = 0.684652f * w - 6.0f;
    const float modeTop = 0.0849057f * h, modeHeight = 0.20283f * h;
    g.setFont (makeFont (true, 18.0f, 0.15f));
    g.setColour (palette::textDim);
    g.drawText ("FULL", juce::Rectangle<float> (modeRight - 100.0f, modeTop + modeHeight * 0.28f - 12.0f, 100.0f, 24.0f), juce::Justification::centredRight, false);
    g.drawText ("EASY", juce::Rectangle<float> (modeRight - 100.0f, modeTop + modeHeight * 0.72f - 12.0f, 100.0f, 24.0f), juce::Justification::centredRight, false);
    g.drawText ("ACTIVE", juce::Rectangle<float> (0.943645f * w - 110.0f, 0.283019f * h + 0.141509f * h * 0.5f - 12.0f, 104.0f, 24.0f), juce::Justification::centredRight, false);
    return image;
}

juce::File fileFromArgument (const juce::String& path)
{
    // A relative path is taken from the current directory, while an absolute one is used as it is,
    // since getChildFile returns absolute paths unchanged.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Returns true both when the file was written and when it already held the same bytes, and false
// only when writing failed.
bool writeFile (const juce::File& file, const juce::MemoryBlock& data)
{
    juce::MemoryBlock existing;
    if (file.existsAsFile() && file.loadFileAsData (existing) && existing == data)
        return true; // unchanged: keep the time stamp so nothing downstream rebuilds
    return file.replaceWithData (data.getData(), data.getSize());
}

// Frame size from a strip's tEXt chunks; 0 when absent.
juce::Point<int> readFrameSize (const juce::MemoryBlock& png)
{
    const auto* bytes = static_cast<const juce::uint8*> (png.getData());
    juce::Point<int> size;
    // Walks the same chunk layout that encodePng writes: 8 bytes of signature, then 12 bytes plus
    // data per chunk.
    for (size_t pos = 8; pos + 12 <= png.getSize();)
    {
        const auto length = (size_t) juce::ByteOrder::bigEndianInt (bytes + pos);
        const juce::String type (reinterpret_cast<const char*> (bytes + pos + 4), 4);
        // Both sizes are written before the first IDAT, so nothing after it needs to be looked at.
        if (type == "IDAT")
            break;
        if (type == "tEXt")
        {
            // The text starts after the 4 length and 4 type bytes. The number is what follows the
            // equals sign, so "frame_h=80" gives 80.
            const juce::String text (reinterpret_cast<const char*> (bytes + pos + 8), length);
            (text.startsWith ("frame_w") ? size.x : size.y) = text.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        }
        pos += length + 12;
    }
    return size;
}

// Draws an SVG (black optionally recoloured) at the given size, or up to five frames of a PNG
// strip side by side, over a checker board, to look at the artwork.
int preview (const juce::String& inputPath, const juce::String& pngPath, int size, const juce::String& colour)
{
    // The kind of input picks one of three views: a PNG, a folder of rendered artwork, or
    // otherwise an SVG. The size argument differs with it: it is ignored for a PNG, a percentage
    // for a folder and the side in pixels for an SVG. The result is the program's exit code.
    const auto input = fileFromArgument (inputPath);
    if (input.hasFileExtension ("png"))
    {
        juce::MemoryBlock data;
        input.loadFileAsData (data);
        const auto strip = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
        auto frame = readFrameSize (data);
        // A PNG without size chunks counts as a single frame covering the whole image, which also
        // keeps the division below away from zero.
        if (frame.x <= 0 || frame.y <= 0)
            frame = { strip.getWidth(), strip.getHeight() };
        const int frames = strip.getHeight() / frame.y;
        const int shown = juce::jmin (5, frames);
        juce::Image sheet (juce::Image::ARGB, (frame.x + 8) * shown, frame.y, true);
        Graphics g (sheet);
        g.fillAll (palette::panel);
        for (int i = 0; i < shown; ++i)
        {
            // Spreads the shown frames evenly from first to last: with 127 frames and 5 shown, i *
            // 126 / 4 gives 0, 31, 63, 94 and 126. A single frame is handled apart because shown -
            // 1 would be a division by zero.
            const int index = shown > 1 ? i * (frames - 1) / (shown - 1) : 0;
            g.drawImage (strip, i * (frame.x + 8), 0, frame.x, frame.y, 0, index * frame.y, frame.x, frame.y);
        }
        return writeFile (fileFromArgument (pngPath), encodePng (sheet)) ? 0 : 1;
    }

    if (input.isDirectory())
    {
        // The control panel as the product shows it: background with knobs and switches in place.
        auto load = [&] (const char* name) { return juce::ImageFileFormat::loadFrom (input.getChildFile (name)); };
        auto sheet = load ("panel_background.png").convertedToFormat (juce::Image::ARGB);
        Graphics g (sheet);
        const float w = (float) sheet.getWidth(), h = (float) sheet.getHeight();
        const auto knob = load ("knob.png"), easyKnob = load ("easy_knob.png");
        // Stepping by 17 gives the seven knobs visibly different positions: 20, 37, 54, 71, 88,
        // 105 and 122. The modulo keeps the frame inside the strip should the table grow.
        int frame = 20;
        for (const auto& p : knobPlacements)
        {
            const auto& strip = p.frameSize == 140.0f ? knob : easyKnob;
            const int fs = (int) p.frameSize;
            const auto r = knobFrameBounds (p, w, h);
            g.drawImage (strip, (int) r.getX(), (int) r.getY(), (int) r.getWidth(), (int) r.getHeight(), 0, frame * fs, fs, fs);
            frame = (frame + 17) % knobFrames;
        }
        // Boxes are fractions of the panel; fw and fh are the frame size in the strip and must
        // match the sizes main renders with, because the source row is found as index * fh. The
        // index selects the state to show, such as 1 for a lit switch or 2 for the lower mode
        // lamp.
        const struct
        {
            const char* name;
            double x, y, w, h;
            int fw, fh, index;
        } others[] = {
            { "switch.png", 0.718225, 0.273585, 0.0323741, 0.169811, 60, 80, 1 },
            { "switch.png", 0.781775, 0.29717, 0.0455635, 0.216981, 60, 80, 1 },
            { "vocal_switch.png", 0.936451, 0.523585, 0.028777, 0.207547, 33, 60, 0 },
            { "mode_indicator.png", 0.684652, 0.0849057, 0.0323741, 0.20283, 65, 100, 2 },
            { "easy_indicator.png", 0.943645, 0.283019, 0.0371703, 0.141509, 54, 54, 1 },
        };
        for (const auto& o : others)
        {
            const auto img = load (o.name);
            const juce::Rectangle<float> box ((float) o.x * w, (float) o.y * h, (float) o.w * w, (float) o.h * h);
            // Scales the frame to fit its box without distortion and centres it: the 60 x 80
            // switch in its box of 67.5 x 90.2 is enlarged 1.12 times, limited by the width.
            const auto placed = juce::RectanglePlacement (juce::RectanglePlacement::centred).appliedTo (juce::Rectangle<float> ((float) o.fw, (float) o.fh), box);
            g.drawImage (img, (int) placed.getX(), (int) placed.getY(), (int) placed.getWidth(), (int) placed.getHeight(), 0, o.index * o.fh, o.fw, o.fh);
        }
        // Multiplying before dividing keeps the whole-number arithmetic from rounding to zero; at
        // 50 percent the sheet becomes 1042 x 265.
        return writeFile (fileFromArgument (pngPath), encodePng (sheet.rescaled (sheet.getWidth() * size / 100, sheet.getHeight() * size / 100))) ? 0 : 1;
    }

    auto xml = juce::parseXML (input);
    auto drawable = xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
    // One test covers both failures, a file that is not readable XML and XML that does not yield a
    // drawable, because the first already leaves the drawable null.
    if (drawable == nullptr)
    {
        std::cerr << "cannot parse " << inputPath << "\n";
        return 1;
    }
    // The colour is read as hexadecimal with alpha first, so eight digits are needed: given only
    // six, the alpha would be 0 and the recoloured parts invisible.
    if (colour.isNotEmpty())
        drawable->replaceColour (juce::Colours::black, Colour::fromString (colour.trimCharactersAtStart ("#")));
    juce::Image image (juce::Image::ARGB, size, size, true);
    Graphics g (image);
    g.fillCheckerBoard (image.getBounds().toFloat(), 16.0f, 16.0f, Colour (0xff30363d), Colour (0xff262b31));
    drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    return writeFile (fileFromArgument (pngPath), encodePng (image)) ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Locals are destroyed in reverse order, so facesReleased, declared after this one, clears the
    // typefaces while JUCE is still running, whichever return below is taken.
    juce::ScopedJuceInitialiser_GUI juce;
    // The two typefaces go before JUCE shuts down, which counts every object still alive as a leak.
    struct FacesReleased
    {
        ~FacesReleased() { regularFace = boldFace = nullptr; }
    } facesReleased;

    // Handled before the argument count is checked and before any font is loaded. Without a sixth
    // argument the colour is empty and black stays black.
    if (argc >= 5 && juce::String (argv[1]) == "--preview")
        return preview (argv[2], argv[3], juce::String (argv[4]).getIntValue(), argc > 5 ? argv[5] : "");

    if (argc != 4)
    {
        std::cerr << "usage: render_artwork <output folder> <regular .ttf> <bold .ttf>\n";
        return 2;
    }

    const auto folder = fileFromArgument (argv[1]);
    folder.createDirectory();
    juce::MemoryBlock regular, bold;
    if (! fileFromArgument (argv[2]).loadFileAsData (regular) || ! fileFromArgument (argv[3]).loadFileAsData (bold))
    {
        std::cerr << "cannot read the fonts\n";
        return 1;
    }
    // Both faces must be in place before the outputs array below is built, because its initialiser
    // already calls renderPanelBackground, which draws text.
    regularFace = juce::Typeface::createSystemTypefaceFor (regular.getData(), regular.getSize());
    boldFace = juce::Typeface::createSystemTypefaceFor (bold.getData(), bold.getSize());

    // Maps frame 0 to 0 and frame 126 to exactly 1, so the last frame shows the knob fully turned.
    auto proportion = [] (int frame) { return (float) frame / (float) (knobFrames - 1); };
    // Every picture is rendered while this array is initialised and is held in memory until the
    // loop below writes it. A frame size above 0 makes encodePng add the size chunks; 0, 0 stores
    // the image without them. For the strips that have one, it must equal the size given to
    // renderStrip.
    const struct
    {
        const char* name;
        juce::Image image;
        int frameWidth, frameHeight;
    } outputs[] = {
        { "knob.png", renderStrip (140, 140, knobFrames, [&] (Graphics& g, int i) { drawKnobFrame (g, 140.0f, proportion (i)); }), 140, 140 },
        { "easy_knob.png", renderStrip (133, 133, knobFrames, [&] (Graphics& g, int i) { drawEasyKnobFrame (g, 133.0f, proportion (i)); }), 133, 133 },
        { "switch.png", renderStrip (60, 80, 2, [] (Graphics& g, int i) { drawSwitchFrame (g, { 0.0f, 0.0f, 60.0f, 80.0f }, i == 1); }), 60, 80 },
        { "vocal_switch.png", renderStrip (33, 60, 2, [] (Graphics& g, int i) { drawSwitchFrame (g, { 0.0f, 0.0f, 33.0f, 60.0f }, i == 1); }), 33, 60 },
        { "mode_indicator.png", renderStrip (65, 100, 3, [] (Graphics& g, int i) { drawModeIndicatorFrame (g, { 0.0f, 0.0f, 65.0f, 100.0f }, i); }), 65, 100 },
        { "easy_indicator.png", renderStrip (54, 54, 2, [] (Graphics& g, int i) { drawLed (g, { 27.0f, 27.0f }, 11.0f, i == 1); }), 54, 54 },
        { "logo.png", renderLogo(), 0, 0 },
        { "panel_background.png", renderPanelBackground(), 0, 0 },
        { "status_switch.png", renderStatusSwitch(), 0, 0 },
        { "popup_frame.png", renderPopupFrame(), 0, 0 },
        { "fader_bar.png", renderFaderBar(), 0, 0 },
        { "fader_thumb.png", renderFaderThumb (Colour (0xff17212b)), 0, 0 },
        { "status_thumb.png", renderFaderThumb (palette::accent), 0, 0 },
        { "meter_bar.png", renderMeterBar(), 0, 0 },
        { "meter_bar_reduced.png", renderMeterBarReduced(), 0, 0 },
    };

    // Stops at the first file that cannot be written; those already written stay in the folder.
    for (const auto& output : outputs)
    {
        if (! writeFile (folder.getChildFile (output.name), encodePng (output.image, output.frameWidth, output.frameHeight)))
        {
            std::cerr << "cannot write " << output.name << "\n";
            return 1;
        }
    }
    return 0;
}
