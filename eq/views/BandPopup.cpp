/*
 * Builds the floating panel for one band and keeps it placed next to the band's handle. The
 * constructor creates only the controls the band's options allow, so later code checks the
 * optional ones for null. Placement starts from a move of the handle or its knob, or from a type
 * change that the watch delivers at the frame tick; both end in reposition. That runs
 * layoutContent first, which leaves the panel's size as multiples of the font height, and then
 * sets the bounds. The destructor takes the parts down in a set order, because they refer to one
 * another.
 */
#include "BandPopup.h"

#include "BandPopupControls.h"
#include "OverlayPanel.h"
#include "ParameterAttachments.h"

#include <eq/engine/EqParameters.h>
#include <eq/engine/FilterDesign.h>
#include <eq/engine/SideChainBandIds.h>
#include <framework/processor/BinaryResources.h>

#include <cmath>

namespace bdx
{
namespace
{
/** The frame image's size when its resource is missing: borders are computed as for the real one. */
constexpr int defaultFrameSize = 96;

juce::Image loadTintedFrame (juce::Colour colour)
{
    auto image = cmn::loadResourceImage (BandPopup::frameImageId);
    if (! image.isValid())
        return {};

    // Only the image's alpha counts: every pixel takes the band colour.
    image = image.convertedToFormat (juce::Image::ARGB);
    // withAlpha replaces the colour's own alpha: a pixel of alpha 128 becomes the band colour at
    // 128.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, colour.withAlpha (image.getPixelAt (x, y).getAlpha()));
    return image;
}
} // namespace

juce::MemoryBlock BandPopup::makePowerIconData()
{
    juce::Path icon;

    // The ring, open at the top.
    icon.startNewSubPath (39.608f, 107.806f);
    // One closed outline makes the ring: along the inner edge, out across the wall at the upper
    // right, back along the outer edge and in again at the upper left. The wall is 39.608 - 3.871,
    // about 35.7, thick.
    icon.cubicTo (39.608f, 143.276f, 68.465f, 172.132f, 103.935f, 172.132f);
    icon.cubicTo (139.404f, 172.132f, 168.26f, 143.276f, 168.26f, 107.806f);
    icon.cubicTo (168.26f, 84.925f, 155.941f, 63.577f, 136.111f, 52.094f);
    icon.lineTo (154.02f, 21.168f);
    icon.cubicTo (184.847f, 39.021f, 203.996f, 72.218f, 203.996f, 107.806f);
    icon.cubicTo (203.996f, 162.981f, 159.109f, 207.868f, 103.934f, 207.868f);
    icon.cubicTo (48.759f, 207.868f, 3.871f, 162.98f, 3.871f, 107.806f);
    icon.cubicTo (3.871f, 72.219f, 23.02f, 39.022f, 53.847f, 21.168f);
    icon.lineTo (71.757f, 52.094f);
    icon.cubicTo (51.927f, 63.578f, 39.608f, 84.926f, 39.608f, 107.806f);
    icon.closeSubPath();

    // The bar through the opening.
    icon.startNewSubPath (121.804f, 0.0f);
    // As wide as the ring's wall: 121.804 - 86.066 is about 35.7.
    icon.lineTo (86.066f, 0.0f);
    icon.lineTo (86.066f, 110.189f);
    icon.lineTo (121.803f, 110.189f);
    icon.lineTo (121.803f, 0.0f);
    icon.closeSubPath();

    juce::MemoryOutputStream stream;
    icon.writePathToStream (stream);
    return stream.getMemoryBlock();
}

BandPopup::BandPopup (OverlayPanel& o, std::uint64_t bandIndex)
    : overlay (o),
      band (bandIndex),
      handle (&o.getHandleLayer (bandIndex)->getHandle())
{
    auto& style = overlay.getStyle();
    // Colours repeat when the bands outnumber them: with 8 colours, band 9 takes index 1. The
    // style must hold at least one colour.
    frameImage = loadTintedFrame (style.bandColours[(int) (band % (std::uint64_t) style.bandColours.size())]);

    // Must exist before any field or list is made: their constructors reach it through
    // getPopupLookAndFeel, which dereferences this pointer.
    popupLookAndFeel = std::make_unique<PopupLookAndFeel> (*this, style, &overlay);
    setLookAndFeel (popupLookAndFeel.get());

    auto& params = getParams();
    const auto idOf = [this] (const char* shortId) { return makeBandParamId (shortId, (unsigned) band).toStdString(); };

    // The option flags: type, gain, Q, slope.
    const auto& options = overlay.getController().bandSettings[(size_t) band].extraFlags;
    if (options[0])
    {
        typeBox = std::make_unique<PopupComboBox> (*this, filterTypeNames);
        createComboBoxAttachments ({ typeBox.get() }, { idOf (bandParamIds::type) }, params, comboAttachments);
        addAndMakeVisible (*typeBox);
    }
    if (options[3])
    {
        slopeBox = std::make_unique<PopupComboBox> (*this, slopeNames);
        createComboBoxAttachments ({ slopeBox.get() }, { idOf (bandParamIds::slope) }, params, comboAttachments);
        addAndMakeVisible (*slopeBox);
    }

    powerButton = std::make_unique<PathButton> ("P", style);
    const auto icon = makePowerIconData();
    powerButton->setPathData (icon.getData(), icon.getSize(), juce::Colours::transparentBlack);
    powerButton->onColour = style.accentColour;
    powerButton->setClickingTogglesState (true);
    createButtonAttachments ({ powerButton.get() }, { idOf (bandParamIds::powered) }, params, buttonAttachments);
    addAndMakeVisible (*powerButton);

    freqEditor = std::make_unique<FreqEditor> (*this, band, bandParamIds::freq);
    addAndMakeVisible (*freqEditor);
    if (options[2])
    {
        qEditor = std::make_unique<QEditor> (*this, band, bandParamIds::q);
        addAndMakeVisible (*qEditor);
    }
    if (options[1])
    {
        gainEditor = std::make_unique<GainEditor> (*this, band, bandParamIds::gain);
        addAndMakeVisible (*gainEditor);
    }

    typeBit = watch.add (params, makeBandParamId (bandParamIds::type, (unsigned) band));
    // Stored at once, so that a handle move before the first tick already places the pop-up by the
    // real type. The mark below then makes applyTypeChange run at the next tick, which sets the
    // slope choices.
    filterType.store (juce::roundToInt (watch.getValue (typeBit)));
    watch.mark (typeBit);

    // The knob moves inside its handle on a drag; the whole handle moves, with the knob at the same place
    // inside it, when a new Q, slope or type moves the band's curve at its frequency.
    handle->button.addComponentListener (this);
    handle->addComponentListener (this);
    setAlpha (0.8f);
}

BandPopup::~BandPopup()
{
    // Open list menus sit in the overlay and draw with popupLookAndFeel, so they are dismissed
    // before the lists and the look go. The call reaches the menus of the whole application.
    juce::PopupMenu::dismissAllActiveMenus();

    handle->removeComponentListener (this);
    handle->button.removeComponentListener (this);

    // An attachment refers to its control and so goes first; the same holds for buttonAttachments
    // and powerButton below.
    comboAttachments.clear();
    typeBox.reset();
    slopeBox.reset();

    // The remaining children and the pop-up itself must let go of the look before it is deleted.
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);

    buttonAttachments.clear();
    gainEditor.reset();
    qEditor.reset();
    freqEditor.reset();
    powerButton.reset();
    popupLookAndFeel.reset();
}

juce::AudioProcessorValueTreeState& BandPopup::getParams() const
{
    return overlay.getController().processor->paramsTree;
}

// Defined here because the conversion to the base pointer needs the complete class, which the
// pop-up's header only declares. The gain, Q, type and slope getters return null when the band
// lacks that option.
BandPopup::PopupEditor* BandPopup::getFreqEditor() const noexcept
{
    return freqEditor.get();
}
BandPopup::PopupEditor* BandPopup::getGainEditor() const noexcept
{
    return gainEditor.get();
}
BandPopup::PopupEditor* BandPopup::getQEditor() const noexcept
{
    return qEditor.get();
}
juce::ComboBox* BandPopup::getTypeBox() const noexcept
{
    return typeBox.get();
}
juce::ComboBox* BandPopup::getSlopeBox() const noexcept
{
    return slopeBox.get();
}

void BandPopup::applyTypeChange()
{
    filterType.store (juce::roundToInt (watch.getValue (typeBit)));

    if (slopeBox != nullptr)
    {
        // The band-limited types have no first-order design.
        const auto type = filterType.load();
        // Item ids start at 1, so this is the first entry of slopeNames; any other type enables it
        // again.
        slopeBox->setItemEnabled (1, type != (int) FilterType::Peak && type != (int) FilterType::Notch && type != (int) FilterType::BandPass);
    }
    reposition (handle->button);
}

void BandPopup::componentMovedOrResized (juce::Component&, bool, bool)
{
    // Which component moved does not matter: the place is measured from the knob, whose position
    // in the overlay changes either way.
    reposition (handle->button);
}

void BandPopup::reposition (juce::Component& c)
{
    if (getParentComponent() == nullptr || c.getParentComponent() == nullptr)
        return;

    const auto fh = overlay.getStyle().fontHeight.load();
    const auto W = (float) overlay.getWidth();
    const auto H = (float) overlay.getHeight();
    const auto r = overlay.getLocalArea (&c, c.getLocalBounds()).toFloat();

    // Where the band's curve leaves room: a peak's bulge is on the side of the middle line its handle
    // is on, a shelf's plateau on the far side of the handle.
    const auto hFrac = H > 0.0f ? (r.getCentreY() - H / 2.0f) / H : 0.0f;
    // y grows downwards, so a positive hFrac is a handle in the lower half. With H = 400 and the
    // knob centred at 250 it is 0.125, and a peak or shelf prefers below; at 100 it is -0.25 and
    // both prefer above. The remaining types start from above.
    const auto type = filterType.load();
    bool below = false;
    if (type == (int) FilterType::Peak || type == (int) FilterType::BandShelf)
        below = (hFrac > 0.0f && hFrac < 0.5f) || hFrac < -0.5f;
    else if (type == (int) FilterType::LowShelf || type == (int) FilterType::HighShelf || type == (int) FilterType::TiltShelf)
        below = hFrac > 0.0f;

    // Must run before the factors are read: they start at 0 and depend on the controls present and
    // the font height.
    layoutContent();

    const auto w = fh * widthFactor.load();
    const auto h = fh * heightFactor.load();
    // Keeps the panel within the overlay's width: with W = 800, w = 200 and the knob at 780 the
    // centre becomes 700. If the overlay is narrower than the panel, the outer jmax wins and the
    // left edge stays at 0.
    const auto centreX = juce::jmax (w / 2.0f, juce::jmin (r.getCentreX(), W - w / 2.0f));

    const auto belowTop = r.getBottom() + fh;
    const auto aboveTop = r.getY() - fh - h;
    // The preferred side gives way only when the panel does not fit there. With too little room on
    // both sides the panel goes below.
    const auto roomAbove = aboveTop >= 0.0f;
    if (below && belowTop + h > H && roomAbove)
        below = false;
    else if (! below && ! roomAbove)
        below = true;

    setBounds (juce::roundToInt (centreX - w / 2.0f), juce::roundToInt (below ? belowTop : aboveTop), juce::roundToInt (w), juce::roundToInt (h));
}

void BandPopup::layoutContent()
{
    const auto fh = overlay.getStyle().fontHeight.load();
    // M is the height of a control and N the gap: at font height 20 they are 26 and 5, so each row
    // advances by 31.
    const auto M = 1.3f * fh;
    const auto N = 0.25f * fh;
    const juce::Font measuring (fh, juce::Font::plain);
    const auto widthOf = [&measuring] (const juce::String& text) { return std::ceil (measuring.getStringWidthFloat (text)); };

    // The width comes from fixed samples, so the column does not change size with the values
    // shown.
    float c = 0.0f;
    if (freqEditor != nullptr)
        c = juce::jmax (c, widthOf ("0000000 HZ"));
    if (gainEditor != nullptr)
        c = juce::jmax (c, widthOf ("0000 DB"));
    if (qEditor != nullptr)
        c = juce::jmax (c, widthOf ("Q000000"));

    float t = 0.0f;
    for (auto* box : { typeBox.get(), slopeBox.get() })
        if (box != nullptr)
            for (int i = 0; i < box->getNumItems(); ++i)
                t = juce::jmax (t, widthOf (box->getItemText (i) + "00000"));

    // Bounds are first collected without the border, since the border depends on the extent of
    // them all; the last loop adds it.
    std::vector<std::pair<juce::Component*, juce::Rectangle<float>>> placed;

    float y = N;
    for (auto* field : { (juce::Component*) freqEditor.get(), (juce::Component*) gainEditor.get(), (juce::Component*) qEditor.get() })
    {
        if (field == nullptr)
            continue;
        placed.push_back ({ field, { M + 3.0f * N, y, c, M } });
        y += M + N;
    }
    const auto S = y; // the field column's bottom with its trailing gap
    const auto x2 = M + 2.0f * N + c + 2.0f * N;
    const auto x3 = x2 + 3.0f * N;

    // Centred on the field column: three fields at font height 20 give S = 98 and a top of 36,
    // level with the middle field.
    placed.push_back ({ powerButton.get(), { N, std::round ((S - M) / 2.0f), M, M } });

    y = S;
    for (auto* box : { typeBox.get(), slopeBox.get() })
    {
        if (box == nullptr)
            continue;
        placed.push_back ({ box, { N + (x3 - N - t) / 2.0f, y, t, M } });
        y += M + N;
    }

    float X = 0.0f, Y = 0.0f;
    for (const auto& [component, bounds] : placed)
    {
        X = juce::jmax (X, bounds.getRight());
        Y = juce::jmax (Y, bounds.getBottom());
    }
    X += N;
    Y += N;

    const auto frameW = frameImage.isValid() ? frameImage.getWidth() : defaultFrameSize;
    const auto frameH = frameImage.isValid() ? frameImage.getHeight() : defaultFrameSize;
    // The border grows with the content: X = 192 and a frame 96 wide give 18. The width factor is
    // then (192 + 36) / 20 = 11.4 at font height 20, which reposition turns back into 228.
    borderX = juce::roundToInt (X * 9.0f / (float) frameW);
    borderY = juce::roundToInt (Y * 8.0f / (float) frameH);

    for (const auto& [component, bounds] : placed)
        component->setBounds (bounds.translated ((float) borderX, (float) borderY).toNearestInt());

    widthFactor.store ((X + 2.0f * (float) borderX) / fh);
    heightFactor.store ((Y + 2.0f * (float) borderY) / fh);
}

void BandPopup::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const juce::Rectangle<int> inner (borderX, borderY, juce::jmax (w - 2 * borderX, 0), juce::jmax (h - 2 * borderY, 0));

    if (frameImage.isValid())
    {
        // The band-coloured glow around the panel, stretched to the pop-up's proportions.
        const juce::Graphics::ScopedSaveState saved (g);
        // The saved state limits this exclusion to the image; otherwise the fill and outline of
        // the same rectangle below would be clipped away.
        g.excludeClipRegion (inner);
        g.drawImage (frameImage, 0, 0, w, h, 0, 0, frameImage.getWidth(), frameImage.getHeight());
    }

    const auto& style = overlay.getStyle();
    g.setColour (style.popupBackground);
    g.fillRect (inner);
    // The cast picks the 0 to 255 overload: 0x66 is 102, an opacity of 0.4.
    g.setColour (style.popupOutline.withAlpha ((juce::uint8) 0x66));
    g.drawRect (inner, 1);
}
} // namespace bdx
