/*
 * Turns preset values into XML files and back, and derives uids from file paths. Writing runs from
 * makeElement through toBytes to write, which hands finished bytes to FileReplacer; read checks
 * type and size before SafeXml parses the text. The preset list uses the same helpers to pick
 * files, read flags and fill in missing uids. No state is kept between calls.
 */
#include "PresetFile.h"

#include "FileReplacer.h"
#include "ProcessorLegalName.h"
#include "SafeXml.h"

#include <juce_cryptography/juce_cryptography.h>
#include <plugin/ProductInfo.h>

#include <cmath>

#include <sys/stat.h>

namespace cmn
{
// The 32 hex digits are cut at 8, 12, 16 and 20; with four dashes and two braces that makes the 38
// characters isWellFormedUid asks for. That check also rejects lower-case digits, hence the
// upper-casing.
juce::String PresetFile::makeUid (const juce::String& text)
{
    auto hex = juce::MD5 ((text + uidSalt).toUTF8()).toHexString().toUpperCase();
    jassert (hex.length() == 32);
    return "{" + hex.substring (0, 8) + "-" + hex.substring (8, 12) + "-" + hex.substring (12, 16) + "-"
           + hex.substring (16, 20) + "-" + hex.substring (20) + "}";
}

bool PresetFile::isWellFormedUid (const juce::String& uid)
{
    if (uid.length() != 38 || ! uid.startsWithChar ('{') || ! uid.endsWithChar ('}'))
        return false;

    // The braces at 0 and 37 are already checked. Groups of 8, 4, 4 and 4 digits put the dashes at
    // 9, 14, 19 and 24.
    for (int i = 1; i < 37; ++i)
    {
        const auto c = uid[i];
        const bool isDashPosition = (i == 9 || i == 14 || i == 19 || i == 24);
        if (isDashPosition ? c != '-' : ! juce::String ("0123456789ABCDEF").containsChar (c))
            return false;
    }
    return true;
}

juce::String PresetFile::getExtension (const juce::String& path)
{
    const auto lastDot = path.lastIndexOfChar ('.');
    const auto lastSeparator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    // A dot before the last separator belongs to a folder: "/a.b/kick" has its dot at 2 and that
    // separator at 4, so the result is empty.
    if (lastDot < 0 || lastDot < lastSeparator)
        return {};
    return path.substring (lastDot);
}

bool PresetFile::hasExtension (const juce::String& path, const juce::String& extension)
{
    // An empty extension matches nothing, so it can't select the files that have none.
    return extension.isNotEmpty() && getExtension (path).equalsIgnoreCase (extension);
}

bool PresetFile::readsAsTrue (const juce::String& text)
{
    // Index 0 of an empty text reads as the terminator, so a missing attribute counts as false.
    const auto first = text[0];
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

juce::MemoryBlock PresetFile::toBytes (const juce::XmlElement& element)
{
    juce::MemoryOutputStream out;
    element.writeTo (out, juce::XmlElement::TextFormat {});
    return out.getMemoryBlock();
}

juce::Result PresetFile::write (const juce::XmlElement& element, const juce::File& target, const RenameFunction& rename)
{
    if (target.getFullPathName().isEmpty())
        return juce::Result::fail ("No file given");
    if (target.isDirectory())
        return juce::Result::fail ("A folder is in the way of " + target.getFullPathName());

    if (auto made = target.getParentDirectory().createDirectory(); made.failed())
        return made;

    return FileReplacer::replace (target, toBytes (element), rename);
}

std::unique_ptr<juce::XmlElement> PresetFile::read (const juce::File& file)
{
    // A regular file only (through links): opening a pipe waits for a writer, and a device never ends.
    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > maxFileSizeBytes)
        return nullptr;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return nullptr;

    // Never more than the limit, should the file have grown since.
    juce::MemoryBlock data;
    // Asking for one byte past the limit tells a file of exactly 4 MiB, which passes, from a
    // longer one. It also keeps the size within int for the cast below.
    if (in.readIntoMemoryBlock (data, (ssize_t) maxFileSizeBytes + 1) > (size_t) maxFileSizeBytes)
        return nullptr;

    return SafeXml::parse (juce::String::createStringFromData (data.getData(), (int) data.getSize()));
}

juce::String PresetFile::getRootTag()
{
    return ProcessorLegalName (orvix::product::title);
}

std::unique_ptr<juce::XmlElement> PresetFile::makeElement (const juce::StringArray& parameterIds,
                                                           const juce::Array<float>& normalisedValues,
                                                           const juce::String& uid,
                                                           const juce::String& presetName)
{
    if (parameterIds.size() != normalisedValues.size())
        return nullptr;

    auto element = std::make_unique<juce::XmlElement> (getRootTag());
    for (int i = 0; i < parameterIds.size(); ++i)
    {
        const auto value = normalisedValues[i];
        // One bad value or id drops the whole element, so no preset is made with only part of its
        // parameters.
        if (! std::isfinite (value) || value < 0.0f || value > 1.0f
            || ! juce::XmlElement::isValidXmlName (parameterIds[i]))
            return nullptr;
        element->setAttribute (parameterIds[i], (double) value);
    }

    // Set after the parameters, so a parameter id of the same name can't replace it.
    element->setAttribute ("uid", uid);
    if (presetName.isNotEmpty())
        element->setAttribute ("preset_name", presetName);
    return element;
}

juce::Result PresetFile::writePreset (const juce::StringArray& parameterIds,
                                      const juce::Array<float>& normalisedValues,
                                      const juce::String& presetName,
                                      const juce::File& file,
                                      const juce::String& uid)
{
    // The path's uid equals the one the preset list makes for a file without a stored uid, as long
    // as the file stays at that path.
    auto element = makeElement (parameterIds, normalisedValues,
                                uid.isNotEmpty() ? uid : makeUid (file.getFullPathName()), presetName);
    if (element == nullptr)
        return juce::Result::fail ("Invalid parameter values for " + file.getFullPathName());
    return write (*element, file);
}
} // namespace cmn
