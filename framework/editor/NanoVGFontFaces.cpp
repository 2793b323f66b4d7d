#include "NanoVGFontFaces.h"

#include "framework/processor/BinaryResources.h"

namespace juce
{
const String& NanoVGFontFaces::getPrintableChars()
{
    static const String chars = [] {
        String s;
        for (juce_wchar c = 32; c <= 126; ++c)
            s += String::charToString (c);
        return s;
    }();
    return chars;
}

NanoVGFontFaces::NanoVGFontFaces()
    : regular (loadFace (regularResourceId)),
      bold (loadFace (boldResourceId))
{
    // A plug-in wrapper may build the editor on the host's thread while it holds the message manager lock
    // (JUCE's VST3 wrapper on Linux does, before the host's run loop is known); the typeface list is safe then.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
}

NanoVGFontFaces::Ptr NanoVGFontFaces::getShared()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED // as the constructor: a wrapper may open the editor on the host's thread
    static const Ptr shared (new NanoVGFontFaces());
    return shared;
}

const NanoVGFontFaces::Face& NanoVGFontFaces::getFaceFor (const String& fontName) const noexcept
{
    return fontName.endsWithIgnoreCase ("-Bold") ? bold : regular;
}

NanoVGFontFaces::Face NanoVGFontFaces::loadFace (int resourceId)
{
    Face face;
    if (! cmn::getBinaryResource (resourceId, face.data))
        return face;

    auto typeface = Typeface::createSystemTypefaceFor (face.data.getData(), face.data.getSize());
    if (typeface == nullptr)
        return face;

    const auto& chars = getPrintableChars();
    Array<int> glyphNumbers;
    Array<float> xOffsets;
    typeface->getGlyphPositions (chars, glyphNumbers, xOffsets);

    // One glyph per character for plain ASCII; glyph 0 is the font's "missing" glyph, left unmapped.
    for (int i = 0; i < jmin (glyphNumbers.size(), chars.length()); ++i)
        if (glyphNumbers[i] > 0)
            face.glyphs.emplace (glyphNumbers[i], chars[i]);
    return face;
}
} // namespace juce
