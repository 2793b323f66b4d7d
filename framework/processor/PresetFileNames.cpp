/*
 * Cleans typed names into legal path components and finds free files for them. resolveTypedName
 * splits the text, cleans each part and joins the folders through childOf one component at a time;
 * makeUniqueFile takes an already legal name and probes the disk. Nothing here creates a file or
 * folder; that is left to the caller.
 */
#include "PresetFileNames.h"

namespace cmn
{
namespace
{
// Room left for "(n)" and an extension within the 255-byte name limit of common file systems.
constexpr int maxNameBytes = 255 - 12 - 10;

juce::String removeControlCharacters (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c >= 0x20 && c != 0x7f && ! (c >= 0x80 && c < 0xa0))
            result << juce::String::charToString (c);
    }
    return result;
}

bool isOnlyDots (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly (".");
}
} // namespace

juce::String PresetFileNames::makeLegalFileName (const juce::String& name)
{
    auto s = removeControlCharacters (name).removeCharacters ("\"#@,;:<>*^|?\\/");

    const auto length = s.length();
    if (length > maxNameLength)
    {
        const auto lastDot = s.lastIndexOfChar ('.');
        // A suffix of under 12 characters, dot included, survives the cut. With 140 characters and
        // the last dot at 135, the 5-character suffix stays and the front shrinks to 123, which
        // makes 128.
        if (lastDot > juce::jmax (0, length - 12))
            s = s.substring (0, maxNameLength - (length - lastDot)) + s.substring (lastDot);
        else
            s = s.substring (0, maxNameLength);
    }

    // The limit is 233 bytes: 128 characters of three bytes take 384, so they are cut to 77, or
    // 231 bytes. Dropping whole characters never splits a UTF-8 sequence.
    while (s.getNumBytesAsUTF8() > (size_t) maxNameBytes)
        s = s.dropLastCharacters (1);
    return s;
}

juce::String PresetFileNames::makeLegalPresetName (const juce::String& name)
{
    return removeControlCharacters (name).trim();
}

juce::File PresetFileNames::childOf (const juce::File& folder, const juce::String& component)
{
    // Not File::getChildFile, which reads a leading "~" or "/" as an absolute path and ".." as the parent.
    jassert (! component.containsChar ('/') && component != "." && component != "..");
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + component);
}

juce::File PresetFileNames::makeUniqueFile (const juce::File& folder, const juce::String& legalName, const juce::String& extension)
{
    auto file = childOf (folder, legalName + extension);
    if (! file.exists())
        return file;

    auto stem = legalName;
    int number = 1;
    const auto trimmed = legalName.trimEnd();
    if (trimmed.endsWithChar (')'))
    {
        const auto open = trimmed.lastIndexOfChar ('(');
        const auto close = trimmed.lastIndexOfChar (')');
        const auto digits = trimmed.substring (open + 1, close);
        // A taken "Kick(5)" goes on at "Kick(6)", while a plain "Kick" starts at "Kick(2)". A bare
        // "(5)" has no stem before the bracket and so becomes "(5)(2)".
        if (open > 0 && close > open && digits.isNotEmpty() && digits.containsOnly ("0123456789"))
        {
            stem = trimmed.substring (0, open);
            number = digits.getIntValue();
        }
    }

    do
        file = childOf (folder, stem + "(" + juce::String (++number) + ")" + extension);
    while (file.exists());
    return file;
}

PresetFileNames::Target PresetFileNames::resolveTypedName (const juce::File& userFolder, const juce::String& typedName)
{
    juce::StringArray parts;
    // Quotes keep a part together and stay in it: "'a/b'/Kick" gives "'a/b'" and "Kick", and the
    // inner slash goes when the folder name is made legal.
    parts.addTokens (typedName.trim().replaceCharacter ('\\', '/'), "/", "'");

    juce::StringArray kept;
    for (auto& part : parts)
        if (part.trim().isNotEmpty())
            kept.add (part);

    Target target;
    target.folder = userFolder;
    if (kept.isEmpty())
        return target;

    target.presetName = makeLegalPresetName (kept[kept.size() - 1]);
    target.fileName = makeLegalFileName (target.presetName);

    int levels = 0;
    for (int i = 0; i < kept.size() - 1 && levels < maxFolderLevels; ++i)
    {
        // Cleaned before the tests below, because removing characters can leave a bare "..", as
        // with "?..".
        const auto folderName = makeLegalFileName (kept[i]).trim();
        if (folderName.isNotEmpty() && ! isOnlyDots (folderName))
        {
            target.folder = childOf (target.folder, folderName);
            // Only folders that are kept use up a level.
            ++levels;
        }
    }
    return target;
}
} // namespace cmn
