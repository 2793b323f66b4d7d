#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace cmn
{
/** Replaces a file's content whole or not at all: the bytes go to a hidden temporary file beside the
    target, and only when every one of them is on disk is that file renamed over the target in one step. */
class FileReplacer
{
public:
    /** Renames one file over another in one step; the default is the system's atomic rename. */
    using RenameFunction = std::function<bool (const juce::File& from, const juce::File& to)>;

    /** Writes the bytes as the target's new content. The target's folder must exist. On any failure the
        temporary file is removed and the target is left as it was. A short write counts as a failure:
        JUCE's file stream reports it neither when it flushes nor in its status, so the size of the
        temporary file is checked against the bytes meant for it. */
    static juce::Result replace (const juce::File& target, const juce::MemoryBlock& bytes, const RenameFunction& rename = {});

private:
    FileReplacer() = delete;
};
} // namespace cmn
