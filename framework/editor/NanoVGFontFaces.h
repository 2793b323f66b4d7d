#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace juce
{
/** The font data that NanoVG draws text with (Roboto Regular and Bold from the embedded resources)
    and, per face, the map from JUCE glyph numbers back to characters. Built on the message thread,
    because JUCE's typeface list is not thread-safe; the OpenGL thread only reads it. */
class NanoVGFontFaces : public ReferenceCountedObject
{
public:
    using Ptr = ReferenceCountedObjectPtr<NanoVGFontFaces>;
    using GlyphMap = std::map<int, juce_wchar>;

    /** One face: its TrueType data (kept for as long as any NanoVG context uses it) and its glyph map. */
    struct Face
    {
        MemoryBlock data;
        GlyphMap glyphs;
    };

    static constexpr int regularResourceId = 64000;
    static constexpr int boldResourceId = 64001;

    /** The 95 printable ASCII characters, 32 to 126: the glyph set of every glyph map. */
    static const String& getPrintableChars();

    // [message thread]
    NanoVGFontFaces();

    /** The process's one set, loaded on first use and kept: every editor's NanoVG contexts share it. [message thread] */
    static Ptr getShared();

    /** The face for a NanoVG font name: names ending in "-Bold" take the Bold face, all others Regular. */
    const Face& getFaceFor (const String& fontName) const noexcept;

    const Face& getRegular() const noexcept { return regular; }
    const Face& getBold() const noexcept { return bold; }

private:
    static Face loadFace (int resourceId);

    Face regular, bold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NanoVGFontFaces)
};
} // namespace juce
