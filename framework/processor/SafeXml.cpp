#include "SafeXml.h"

#include <cstring>
#include <limits>

namespace cmn
{
namespace
{
/** The position just after the first occurrence of the terminator at or after p, or end when there is none. */
const char* skipPast (const char* p, const char* end, const char* terminator)
{
    const auto length = std::strlen (terminator);
    for (; p + length <= end; ++p)
        if (std::memcmp (p, terminator, length) == 0)
            return p + length;
    return end;
}

/** Walks the text's tags as isNestingWithin describes; false as soon as an element lies deeper than
    maximumDepth or has more than maximumAttributes attributes. */
bool scanTags (const juce::String& text, int maximumDepth, int maximumAttributes)
{
    const char* p = text.toRawUTF8();
    const char* const end = p + std::strlen (p);
    int depth = 0;

    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        const char* const tag = p + 1;
        if (tag < end && *tag == '/')
        {
            --depth;
            p = skipPast (tag, end, ">");
        }
        else if (end - tag >= 3 && std::memcmp (tag, "!--", 3) == 0)
        {
            p = skipPast (tag + 3, end, "-->");
        }
        else if (end - tag >= 8 && std::memcmp (tag, "![CDATA[", 8) == 0)
        {
            p = skipPast (tag + 8, end, "]]>");
        }
        else if (tag < end && (*tag == '?' || *tag == '!'))
        {
            p = skipPast (tag, end, ">");
        }
        else
        {
            if (++depth > maximumDepth)
                return false;

            // To the end of the start tag; a '>' inside a quoted attribute value does not end it.
            char quote = 0;
            int numAttributes = 0;
            const char* q = tag;
            for (; q < end; ++q)
            {
                if (quote != 0)
                {
                    if (*q == quote)
                        quote = 0;
                }
                else if (*q == '"' || *q == '\'')
                {
                    quote = *q;
                }
                else if (*q == '=')
                {
                    if (++numAttributes > maximumAttributes)
                        return false;
                }
                else if (*q == '>')
                {
                    break;
                }
            }
            if (q < end && q > tag && q[-1] == '/')
                --depth; // an empty element closes itself
            p = q < end ? q + 1 : end;
        }
    }
    return true;
}

} // namespace

bool SafeXml::isNestingWithin (const juce::String& text, int maximumDepth)
{
    return scanTags (text, maximumDepth, std::numeric_limits<int>::max());
}

bool SafeXml::isSafeToParse (const juce::String& text)
{
    return ! text.containsIgnoreCase ("<!DOCTYPE") && scanTags (text, maxNestingDepth, maxAttributesPerElement);
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text)
{
    if (! isSafeToParse (text))
        return nullptr;

    // Parsing from text rather than from a file keeps the parser from following references to other files.
    juce::XmlDocument document (text);
    return document.getDocumentElement();
}
} // namespace cmn
