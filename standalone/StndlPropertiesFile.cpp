#include "StndlPropertiesFile.h"

#include <framework/processor/FileReplacer.h>
#include <framework/processor/SafeXml.h>

namespace cmn
{
namespace
{
juce::PropertiesFile::Options withoutJuceSaving (juce::PropertiesFile::Options options)
{
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    return options;
}

/** The file's text exactly as JUCE's own save writes it, so files stay readable both ways. */
juce::MemoryBlock toXmlBytes (const juce::StringPairArray& values)
{
    juce::XmlElement doc ("PROPERTIES");
    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", values.getAllKeys()[i]);

        // A value that reads as XML is stored as an element, as JUCE does; one nested too deeply for
        // the parser stays text.
        if (auto child = SafeXml::parse (values.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", values.getAllValues()[i]);
    }

    juce::MemoryOutputStream out;
    doc.writeTo (out, {});
    return out.getMemoryBlock();
}
} // namespace

StndlPropertiesFile::StndlPropertiesFile (const juce::File& settingsFile, const Options& fileOptions)
    : juce::PropertiesFile (settingsFile, withoutJuceSaving (fileOptions)),
      savingOptions (fileOptions)
{
}

StndlPropertiesFile::~StndlPropertiesFile()
{
    saveIfNeeded();
}

bool StndlPropertiesFile::save()
{
    const juce::ScopedLock sl (getLock());
    saveTimer.stopTimer();

    const auto target = getFile();
    if (savingOptions.doNotSave || target == juce::File() || target.isDirectory() || ! target.getParentDirectory().createDirectory())
        return false;

    std::unique_ptr<juce::InterProcessLock::ScopedLockType> processLock;
    if (savingOptions.processLock != nullptr)
    {
        processLock = std::make_unique<juce::InterProcessLock::ScopedLockType> (*savingOptions.processLock);
        if (! processLock->isLocked())
            return false;
    }

    if (FileReplacer::replace (target, toXmlBytes (getAllProperties())).failed())
        return false;

    setNeedsToBeSaved (false);
    return true;
}

bool StndlPropertiesFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsToBeSaved() || save();
}

void StndlPropertiesFile::propertyChanged()
{
    juce::PropertiesFile::propertyChanged(); // tells the listeners and marks the values unsaved

    if (savingOptions.millisecondsBeforeSaving > 0)
        saveTimer.startTimer (savingOptions.millisecondsBeforeSaving);
    else if (savingOptions.millisecondsBeforeSaving == 0)
        saveIfNeeded();
}
} // namespace cmn
