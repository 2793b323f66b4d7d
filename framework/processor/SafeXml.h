#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace cmn
{
/** Parses XML that comes from outside (state blobs, preset files, imports, settings) only after a cheap scan
    of its text: JUCE's parser descends recursively and overflows the stack on deeply nested text, and it
    expands the entities of a document type declaration without any limit (an entity that names itself
    recurses until the stack overflows, a few nested ones grow to gigabytes) and reads the files it names. */
class SafeXml
{
public:
    /** Deeper than any document this product writes by far, shallow enough for any thread's stack. */
    static constexpr int maxNestingDepth = 64;

    /** Many times the attributes of any element this product writes (a preset holds one per parameter).
        JUCE's parser takes time that grows with the square of an element's attributes: a preset file of
        300,000 (3.4 MB) held the program's start for minutes. */
    static constexpr int maxAttributesPerElement = 2000;

    /** The document's root element; null when the text is not XML, is not safe to parse, or nests elements
        deeper than the limit. External entities and DTD files are never read. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** True when JUCE's parser may be given the text: its nesting is within maxNestingDepth, no element has
        more than maxAttributesPerElement attributes, and it has no document type declaration. This product
        writes none, and JUCE looks for one anywhere in the text. */
    static bool isSafeToParse (const juce::String& text);

    /** True when no element of the text lies deeper than maximumDepth levels. Tags are counted as they
        open and close, skipping comments, CDATA, declarations and quoted attribute values; the scan may
        overcount in malformed text, never undercount. */
    static bool isNestingWithin (const juce::String& text, int maximumDepth);

private:
    SafeXml() = delete;
};
} // namespace cmn
