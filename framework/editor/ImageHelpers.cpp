/*
 * Turns embedded SVG resources into drawables and recoloured icon buttons, and resizes bitmaps.
 * Icon creation runs as a chain: resource bytes become text, then XML, then a drawable, then one
 * recoloured copy per button state. A failure early in the chain travels on as a null drawable and
 * ends as a button without images, so callers still get a button. Resizing stands apart from this
 * and works by repeated passes over intermediate images.
 */
#include "ImageHelpers.h"

#include "IconDrawableButton.h"
#include "PluginLookAndFeel.h"

#include <framework/processor/BinaryResources.h>

#include <limits>

namespace cmn
{
std::unique_ptr<juce::Drawable> createDrawableFromSvgData (const void* data, size_t numBytes)
{
    // The upper limit keeps the cast to int below from turning a huge size negative.
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return nullptr;

    const auto text = juce::String::createStringFromData (data, (int) numBytes);

    // Reading only the outer element first rejects bitmaps and other XML cheaply.
    auto outer = juce::XmlDocument (text).getDocumentElement (true);
    if (outer == nullptr || ! outer->getTagName().equalsIgnoreCase ("svg"))
        return nullptr;

    auto svg = juce::XmlDocument (text).getDocumentElement();
    // The full parse can still fail after the outer element was read, for example when the text
    // breaks off further in.
    if (svg == nullptr)
        return nullptr;
    return juce::Drawable::createFromSVG (*svg);
}

std::unique_ptr<juce::Drawable> loadDrawableResource (int resourceId)
{
    juce::MemoryBlock bytes;
    if (! getBinaryResource (resourceId, bytes))
        return nullptr;
    return createDrawableFromSvgData (bytes.getData(), bytes.getSize());
}

std::unique_ptr<juce::DrawableButton> createDrawableButton (const juce::Drawable* icon, juce::Colour normal, juce::Colour over,
                                                            juce::Colour down, juce::Colour disabled, juce::Colour normalOn)
{
    auto button = std::make_unique<IconDrawableButton>();
    if (icon == nullptr)
        return button;

    const juce::Colour black (0xff000000);
    // Recolouring changes a drawable in place, so each state works on its own copy and the
    // caller's icon keeps its black for the next one.
    auto recoloured = [&] (juce::Colour colour) {
        auto copy = icon->createCopy();
        copy->replaceColour (black, colour);
        return copy;
    };
    auto normalImage = recoloured (normal);
    auto overImage = recoloured (over);
    auto downImage = recoloured (down);
    auto disabledImage = recoloured (disabled);
    auto normalOnImage = recoloured (normalOn);
    // The button makes its own copies of these, so the local ones may go at the end of the scope.
    button->setImages (normalImage.get(), overImage.get(), downImage.get(), disabledImage.get(), normalOnImage.get());
    return button;
}

std::unique_ptr<juce::DrawableButton> createDrawableButton (int resourceId, juce::Colour normal, juce::Colour over,
                                                            juce::Colour down, juce::Colour disabled, juce::Colour normalOn)
{
    const auto icon = loadDrawableResource (resourceId);
    return createDrawableButton (icon.get(), normal, over, down, disabled, normalOn);
}

std::unique_ptr<juce::DrawableButton> createIconButton (int resourceId, float alpha)
{
    const auto icon = PluginLookAndFeel::getInstance()->iconColour;
    auto button = createDrawableButton (resourceId, icon, PluginLookAndFeel::getInstance()->textColour, icon, icon.withAlpha ((juce::uint8) 0x80),
                                        PluginLookAndFeel::getInstance()->iconOnColour);
    button->setOpaque (false);
    button->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::red);
    if (alpha < 1.0f)
        button->setAlpha (alpha);
    return button;
}

namespace
{
juce::Image rescaleOnce (const juce::Image& source, int width, int height)
{
    juce::Image result (source.getFormat(), width, height, true);
    juce::Graphics g (result);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (source, juce::AffineTransform::scale ((float) width / (float) source.getWidth(), (float) height / (float) source.getHeight()),
                            false);
    return result;
}

/** One halving step towards the target, each side halved only while it is more than twice the target. */
int stepTowards (int current, int target)
{
    // With a target of 150, a side of 1000 goes to 500, then 250, and stays there because 250 is
    // not above 300. Odd sizes round up.
    return current > 2 * target ? juce::jmax (target, (current + 1) / 2) : current;
}
} // namespace

juce::Image resizeImageHighQuality (const juce::Image& source, int width, int height)
{
    if (! source.isValid() || width < 1 || height < 1)
        return {};

    const auto format = source.getFormat();
    if (format != juce::Image::RGB && format != juce::Image::ARGB && format != juce::Image::SingleChannel)
        return {};

    auto current = source;
    // A side already within twice its target keeps its size while the other goes on halving. Each
    // pass shrinks at least one side, so the loop ends.
    while (current.getWidth() > 2 * width || current.getHeight() > 2 * height)
        current = rescaleOnce (current, stepTowards (current.getWidth(), width), stepTowards (current.getHeight(), height));

    if (current.getWidth() == width && current.getHeight() == height)
        return current.createCopy(); // a fresh image even when no step was needed
    return rescaleOnce (current, width, height);
}
} // namespace cmn
