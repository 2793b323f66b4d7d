// cmn::PluginProcessor: construction and destruction, the liveness that guards posted calls, JUCE's
// processor basics, prepare and release. The other jobs live in PluginProcessor_*.cpp: Frame (the block),
// Dispatch (parameter changes), Analysers, State (parameter elements and the state blob), ABStates
// (A/B states and undo), Presets (preset folder and preset uid).
//
// Threads: a host may build and destroy the processor on any thread; prepareToPlay and releaseResources
// run on the host's thread while no block runs.

#include "PluginProcessor.h"

#include "CommonParameters.h"
#include "PluginProcessor_Internal.h"
#include "PresetFile.h"
#include "PresetListHost.h"
#include "ProcessorLegalName.h"

#include <eq/engine/EqParameters.h>
#include <plugin/ProductInfo.h>

#include <cmath>

namespace cmn
{
namespace
{
using detail::getFactoryPresetsMarker;
using detail::getParameterId;

juce::AudioProcessorValueTreeState::ParameterLayout createOtherStateLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto parameters = bdx::createGlobalParameters();
    for (int i = 0; i < parameters.size(); ++i)
        layout.add (std::unique_ptr<juce::RangedAudioParameter> (parameters.getUnchecked (i)));
    parameters.clearQuick (false);
    return layout;
}
} // namespace

//==============================================================================
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (createProductBuses()),
      params (*this, nullptr, "params", createCommonParameters()),
      otherState (dummyProcessor, nullptr, "otherState", createOtherStateLayout()),
      productTitle (orvix::product::title),
      currentPresetXml (ProcessorLegalName (orvix::product::title)),
      currentPresetUid (PresetFile::defaultUid)
{
    bypassGain.setCurrentAndTargetValue (0.0f);
    masterReference.getSharedPointer (this); // made now, so that weak references made on other threads never race

    // The installation is posted, after construction, rather than run here: a host may build processors on
    // other threads. It is decided by the marker, not by the folder's existence, so that a processor destroyed
    // before its posted call runs leaves the installation to the next one instead of an empty folder that is
    // never filled.
    const auto presetsFolder = getPresetsFolder();
    if (presetsFolder == juce::File())
    {
        juce::Logger::writeToLog (productTitle + ": the documents folder is unknown; presets are unavailable");
    }
    else if (! getFactoryPresetsMarker (presetsFolder).existsAsFile())
    {
        if (presetsFolder.createDirectory().wasOk())
            presetsFolderToFill = presetsFolder;
        else
            juce::Logger::writeToLog (productTitle + ": cannot create the preset folder " + presetsFolder.getFullPathName());
    }

    for (auto* parameter : getParameters())
    {
        const auto id = getParameterId (parameter);
        if (id.isEmpty())
            continue;
        params.addParameterListener (id, this);
        parameterSmoothers.try_emplace (id);
        parameterChanged (id, parameter->getValue());
    }

    // The audio thread dispatches by position: no lookup, no string work.
    for (auto& [id, smoother] : parameterSmoothers)
    {
        dispatchEntries.push_back ({ &smoother, params.getRawParameterValue (id), isLevelParameter (id) });
        dispatchIds.add (id);
    }

    // Looked up once: a lookup by a literal would build a String on the audio thread.
    auto findSmoother = [this] (const char* id) -> ParameterSmoother* {
        const auto found = parameterSmoothers.find (id);
        return found != parameterSmoothers.end() ? &found->second : nullptr;
    };
    inLevelSmoother = findSmoother (CommonParameterIds::inLevel);
    outLevelSmoother = findSmoother (CommonParameterIds::outLevel);
    bypassValue = params.getRawParameterValue (CommonParameterIds::bypass);

    storeParameters (currentPresetXml);
    abStateA = currentPresetXml;
    abStateA.setTagName (abStateTag);
    abStateB = abStateA;

    inputMeasurer = new LevelMeasurer();
    outputMeasurer = new LevelMeasurer();

    // On the message thread nothing posted can run before construction ends: the processor is live now.
    if (juce::MessageManager::existsAndIsCurrentThread())
        finishConstruction();
}

void PluginProcessor::finishConstruction()
{
    {
        const juce::ScopedLock lock (liveness->lock);
        if (liveness->isLive)
            return;
        liveness->isLive = true;
    }

    startDispatchTick();
    triggerAsyncUpdate(); // the dispatch of every parameter marked while the processor was built
    if (undoClearPending.exchange (false))
        postToMessageThread ([this] { clearUndoHistory(); });

    if (presetsFolderToFill != juce::File())
    {
        postToMessageThread ([this, folder = presetsFolderToFill] {
            installFactoryPresetsIfMissing (folder);
            if (auto* host = dynamic_cast<PresetListHost*> (getActiveEditor()))
                host->rebuildPresetList();
        });
    }
}

void PluginProcessor::postToMessageThread (std::function<void()> work)
{
    juce::MessageManager::callAsync ([life = liveness, work = std::move (work)] {
        const juce::ScopedLock lock (life->lock);
        if (life->isLive)
            work();
    });
}

PluginProcessor::~PluginProcessor()
{
    // A product closes the editor in its own destructor, while its members still exist.
    jassert (getActiveEditor() == nullptr);
    shutDownFramework();

    for (const auto& entry : parameterSmoothers)
        params.removeParameterListener (entry.first, this);

    inputMeasurer = nullptr;
    outputMeasurer = nullptr;
    resetAnalysers();
}

void PluginProcessor::shutDownFramework()
{
    // Waits at most for a posted call of this processor that is running now, never for the message thread
    // to be free: a host may destroy the processor on its own thread while the message thread waits for it.
    {
        const juce::ScopedLock lock (liveness->lock);
        liveness->isLive = false; // posted calls no longer reach this processor
    }
    stopDispatchTick();
    masterReference.clear();
    cancelPendingUpdate();
    if (auto* editor = getActiveEditor())
    {
        editorBeingDeleted (editor); // as a host does before it deletes the editor
        delete editor;
    }
}

//==============================================================================
const juce::String PluginProcessor::getName() const
{
    return productTitle;
}

void PluginProcessor::reset()
{
    resetProcessing();
}

juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const
{
    for (auto* parameter : getParameters())
        if (getParameterId (parameter) == CommonParameterIds::bypass)
            return parameter;
    return nullptr;
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void PluginProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    // Changes made since the last block are the starting point of the ramps prepared below.
    applyPendingParameters();

    sampleRate = newSampleRate;
    blockSize = maximumBlockSize;

    prepareAnalysers (false);

    // The dry copy and the gain ramp are sized here once, so that the block frame never allocates.
    dryCapacityChannels = juce::jmax (1, getTotalNumInputChannels(), getTotalNumOutputChannels());
    pieceCapacity = juce::jmax (1, maximumBlockSize);
    dryBuffer.setSize (dryCapacityChannels, pieceCapacity, false, true, false);
    inputGains.setSize (1, pieceCapacity, false, true, false);

    bypassGain.reset ((int) std::floor (bypassRampSeconds * newSampleRate));
    bypassGain.setCurrentAndTargetValue (0.0f);

    for (auto& entry : parameterSmoothers)
        entry.second.prepare (newSampleRate);

    {
        const juce::ScopedLock lock (frameworkLock);
        if (prepareHook)
            prepareHook (newSampleRate, maximumBlockSize);
    }

    prepareProcessing (newSampleRate, maximumBlockSize);
}

void PluginProcessor::releaseResources()
{
    releaseProcessing();
    inputMeasurer->reset();
    outputMeasurer->reset();
    resetAnalysers();
}
} // namespace cmn
