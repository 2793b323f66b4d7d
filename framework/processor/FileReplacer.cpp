#include "FileReplacer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cmn
{
namespace
{
bool systemRename (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

juce::File makeTemporarySibling (const juce::File& target)
{
    // Hidden and with an extension that no scan accepts, so a leftover never shows up as a preset or settings.
    auto folder = target.getParentDirectory();
    for (;;)
    {
        auto name = ".orvix-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".tmp";
        auto candidate = folder.getChildFile (name);
        if (! candidate.exists())
            return candidate;
    }
}
} // namespace

juce::Result FileReplacer::replace (const juce::File& target, const juce::MemoryBlock& bytes, const RenameFunction& rename)
{
    const auto temp = makeTemporarySibling (target);
    {
        juce::FileOutputStream out (temp);
        if (! out.openedOk())
            return juce::Result::fail ("Unable to create " + temp.getFullPathName() + ": " + out.getStatus().getErrorMessage());

        const bool written = out.write (bytes.getData(), bytes.getSize());
        out.flush(); // also forces the data to disk before the rename makes it visible
        if (! written || out.getStatus().failed())
        {
            temp.deleteFile();
            return juce::Result::fail ("Unable to write " + temp.getFullPathName());
        }
    }

    // A write that came up short (a disk that filled up meanwhile) leaves the file shorter without an error.
    if (temp.getSize() != (juce::int64) bytes.getSize())
    {
        temp.deleteFile();
        return juce::Result::fail ("Unable to write all of " + temp.getFullPathName());
    }

    const bool renamed = rename ? rename (temp, target) : systemRename (temp, target);
    if (! renamed)
    {
        const juce::String reason (std::strerror (errno));
        temp.deleteFile();
        return juce::Result::fail ("Unable to replace " + target.getFullPathName() + ": " + reason);
    }
    return juce::Result::ok();
}
} // namespace cmn
