#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** Turns preset names into file names and files: legal names, the folder rules of Save As, and the first
    free file of a name. Every file it returns lies inside the folder it was given. */
class PresetFileNames
{
public:
    /** Longest legal file name in characters, before the preset extension. */
    static constexpr int maxNameLength = 128;

    /** A name without the characters that file names can't hold: double quote, number sign, at sign,
        comma, semicolon, colon, less-than, greater-than, asterisk, caret, vertical bar, question mark,
        backslash, slash and control characters; spaces stay. Cut to 128 characters, keeping an inner
        extension of up to 12, and short enough in UTF-8 for any file system. */
    static juce::String makeLegalFileName (const juce::String& name);

    /** A preset name as stored in "preset_name": trimmed, control characters removed. */
    static juce::String makeLegalPresetName (const juce::String& name);

    /** A child of the folder named exactly by the given single legal component. */
    static juce::File childOf (const juce::File& folder, const juce::String& component);

    /** The first file that doesn't exist yet of name + extension, name(2), name(3) ... + extension; a name
        that ends in a bracketed number continues from that number. */
    static juce::File makeUniqueFile (const juce::File& folder, const juce::String& legalName, const juce::String& extension);

    /** Where Save As puts a preset typed as "folder/folder/name". */
    struct Target
    {
        juce::File folder;       // inside the user folder; not created here
        juce::String presetName; // empty when nothing but separators or blanks was typed
        juce::String fileName;   // legal file name without extension
    };

    /** The folders Save As makes at most below the user folder: the preset list finds presets down to
        there and no deeper. */
    static constexpr int maxFolderLevels = 30;

    /** Splits a typed name at "/" and "\" (a part in single quotes is taken whole). Folder parts become
        legal folder names; parts that are empty, blank or only dots are dropped, so no part can lead out
        of the user folder, and parts past maxFolderLevels are dropped too. */
    static Target resolveTypedName (const juce::File& userFolder, const juce::String& typedName);
};
} // namespace cmn
