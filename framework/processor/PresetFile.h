#pragma once

#include "FileReplacer.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace cmn
{
/** The preset file format: uid, exact text, safe replacement on disk and reading back. It needs no
    processor, so build-time tools write factory presets with it too. */
class PresetFile
{
public:
    /** Hashed after every path; never change it, or every preset without a stored uid changes identity. */
    static constexpr const char* uidSalt = "_orvixuid";
    /** The uid of the "default" list entry and of a processor's initial state; no file carries it. */
    static constexpr const char* defaultUid = "{00000000-0000-0000-0000-000000000000}";
    /** Preset files larger than this are not presets (and are not read into memory). */
    static constexpr juce::int64 maxFileSizeBytes = 4 * 1024 * 1024;

    /** The uid of a text (always the full path of the file it is made for): MD5 of the UTF-8 text followed
        by the salt, as "{8-4-4-4-12}" upper-case hexadecimal groups. */
    static juce::String makeUid (const juce::String& text);

    /** True for 38 characters of the form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex. */
    static bool isWellFormedUid (const juce::String& uid);

    /** The text from the last "." of the last path component, dot included; empty when there is none. */
    static juce::String getExtension (const juce::String& path);

    /** True when the path's extension equals the given one, ignoring case. */
    static bool hasExtension (const juce::String& path, const juce::String& extension);

    /** "is_user" and other boolean attributes: true when the text begins with 1, t, T, y or Y. */
    static bool readsAsTrue (const juce::String& text);

    /** The exact bytes of a preset file: XML declaration, empty line, the element with its attributes
        wrapped after 60 columns, CR LF line ends, UTF-8. */
    static juce::MemoryBlock toBytes (const juce::XmlElement& element);

    /** Renames one file over another in one step; the default is the system's atomic rename. */
    using RenameFunction = FileReplacer::RenameFunction;

    /** Writes the element as a preset file. Missing parent folders are created. The text goes to a
        temporary file beside the target, which is then renamed over the target in one step, so an
        existing file is either replaced whole or left untouched. */
    static juce::Result write (const juce::XmlElement& element, const juce::File& target,
                               const RenameFunction& rename = {});

    /** The file's root element, or null when the file is missing, too large, not XML or nested too deeply
        (SafeXml). External entities and DTD files are never read. */
    static std::unique_ptr<juce::XmlElement> read (const juce::File& file);

    /** The root element name of this product's presets ("KV_Orvix"). */
    static juce::String getRootTag();

    /** A preset element from plain values: one attribute per id with its normalised value, then "uid" and,
        when the name is not empty, "preset_name". Null when the lists differ in size or a value is not a
        finite number from 0 to 1. */
    static std::unique_ptr<juce::XmlElement> makeElement (const juce::StringArray& parameterIds,
                                                          const juce::Array<float>& normalisedValues,
                                                          const juce::String& uid,
                                                          const juce::String& presetName);

    /** Writes a factory preset without a processor (build-time tools). The uid is the given one, or the
        uid of the file's full path when none is given; pass a fixed one for reproducible archives. */
    static juce::Result writePreset (const juce::StringArray& parameterIds,
                                     const juce::Array<float>& normalisedValues,
                                     const juce::String& presetName,
                                     const juce::File& file,
                                     const juce::String& uid = {});
};
} // namespace cmn
