#include "PluginProcessor.h"

#include "ApproximatelyEqual.h"
#include "CommonParameters.h"
#include "PresetFile.h"
#include "PresetListHost.h"
#include "ProcessorLegalName.h"
#include "SafeXml.h"

#include <eq/engine/EqParameters.h>
#include <plugin/ProductInfo.h>

#include <cmath>

namespace cmn
{
namespace
{
juce::File getFactoryPresetsMarker (const juce::File& folder)
{
    return folder.getChildFile (PluginProcessor::factoryPresetsMarkerName);
}

juce::AudioProcessorValueTreeState::ParameterLayout createOtherStateLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto parameters = bdx::createGlobalParameters();
    for (int i = 0; i < parameters.size(); ++i)
        layout.add (std::unique_ptr<juce::RangedAudioParameter> (parameters.getUnchecked (i)));
    parameters.clearQuick (false);
    return layout;
}

juce::String getParameterId (juce::AudioProcessorParameter* parameter)
{
    if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
        return withId->getParameterID();
    return {};
}
} // namespace

//==============================================================================
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (createProductBuses()),
      params (*this, &undoManager, "params", createCommonParameters()),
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

namespace
{
void stopAndDelete (std::unique_ptr<FftAnalyser<float>> analyser)
{
    if (analyser != nullptr)
        analyser->stop (FftAnalyser<float>::stopTimeoutMs);
}
} // namespace

void PluginProcessor::prepareAnalysers (bool keepExisting)
{
    const int flags = getAnalyserFlags();
    const double rate = sampleRate.load();
    const int size = blockSize.load();
    std::unique_ptr<FftAnalyser<float>> newInput, newOutput;
    if (! keepExisting && flags != 0)
    {
        if ((flags & analyseInput) != 0)
            newInput = std::make_unique<FftAnalyser<float>> (flags, rate);
        if ((flags & analyseOutput) != 0)
            newOutput = std::make_unique<FftAnalyser<float>> (flags, rate);
    }

    {
        const juce::ScopedLock lock (analyserLock);
        if (newInput != nullptr)
            std::swap (inputAnalyser, newInput);
        if (newOutput != nullptr)
            std::swap (outputAnalyser, newOutput);

        for (auto* analyser : { inputAnalyser.get(), outputAnalyser.get() })
            if (analyser != nullptr)
                analyser->prepare (rate, size);
    }

    // The replaced ones are stopped and deleted outside the lock, so the audio thread never waits for that.
    stopAndDelete (std::move (newInput));
    stopAndDelete (std::move (newOutput));
}

void PluginProcessor::resetAnalysers()
{
    std::unique_ptr<FftAnalyser<float>> oldInput, oldOutput;
    {
        const juce::ScopedLock lock (analyserLock);
        std::swap (oldInput, inputAnalyser);
        std::swap (oldOutput, outputAnalyser);
    }
    stopAndDelete (std::move (oldInput));
    stopAndDelete (std::move (oldOutput));
}

void PluginProcessor::pushToAnalysers (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output) noexcept
{
    const juce::ScopedTryLock lock (analyserLock);
    if (! lock.isLocked())
        return;
    if (inputAnalyser != nullptr)
        inputAnalyser->pushSamples (input, 0, input.getNumChannels());
    if (outputAnalyser != nullptr)
        outputAnalyser->pushSamples (output, 0, output.getNumChannels());
}

bool PluginProcessor::hasNewAnalyserData()
{
    const juce::ScopedLock lock (analyserLock);
    for (auto* analyser : { inputAnalyser.get(), outputAnalyser.get() })
        if (analyser != nullptr && analyser->testAndClearNewData())
            return true;
    return false;
}

float PluginProcessor::getAnalyserLevel (bool input)
{
    const juce::ScopedLock lock (analyserLock);
    auto* analyser = input ? inputAnalyser.get() : outputAnalyser.get();
    if (analyser == nullptr || (analyser->getFlags() & (measureRmsLevel | measurePeakLevel)) == 0)
        return -100.0f;
    return analyser->getLevelDb();
}

void PluginProcessor::getAnalyserSpectrum (juce::Path& path, juce::Rectangle<float> area, float cornerRadius, bool input)
{
    path.clear();
    const juce::ScopedLock lock (analyserLock);
    if (auto* analyser = input ? inputAnalyser.get() : outputAnalyser.get())
        analyser->createSpectrumPath (path, area, cornerRadius, analyserGridFrequencies.getFirst(),
                                      analyserGridFrequencies.getLast(), -96.0, 12.0);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    hostBypassed = true;
    processBlock (buffer, midi);
}

// [audio thread]
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // Held for the whole block. The message thread only tries it, and leaves a change to the blocks while one
    // runs; this thread waits at most for the few stores of a change that thread is putting into the DSP
    // right now. A change thus reaches the DSP at the start of a block, never part-way through one, and the
    // same automation renders the same output whenever the message thread runs.
    const juce::SpinLock::ScopedLockType blockLock (dspDispatchLock);
    takePendingParameters();

    const int numSamples = buffer.getNumSamples();
    for (int channel = getTotalNumInputChannels(); channel < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Unprepared (nothing to work in) or empty: the block passes unchanged rather than allocate here.
    if (pieceCapacity > 0 && numSamples > 0 && buffer.getNumChannels() > 0)
    {
        if (numSamples <= pieceCapacity)
        {
            processPiece (buffer, midi);
        }
        else
        {
            for (int start = 0; start < numSamples; start += pieceCapacity)
            {
                const int length = juce::jmin (pieceCapacity, numSamples - start);
                blockPiece.setDataToReferTo (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
                processPiece (blockPiece, start == 0 ? midi : emptyMidi);
            }
        }
    }

    hostBypassed = false;
}

// [audio thread] The framework's frame around the product's processAudio.
void PluginProcessor::processPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = juce::jmin (buffer.getNumChannels(), dryCapacityChannels);

    runPreProcessHook (buffer);
    applyInputGain (buffer, numSamples);
    keepDryCopy (buffer, getTotalNumInputChannels(), numChannels, numSamples);

    if (updateBypassTarget() && ! hostBypassed)
        processAudio (buffer, midi);
    else
        processBypassedAudio (buffer, midi);

    crossfadeWithDry (buffer, numChannels, numSamples, false);
    finishPiece (buffer, numSamples);
}

void PluginProcessor::applyPendingParameters() noexcept
{
    const juce::SpinLock::ScopedLockType lock (dspDispatchLock);
    takePendingParameters();
}

void PluginProcessor::takePendingParameters() noexcept
{
    if (! anyDspPending.load (std::memory_order_relaxed))
        return;

    // Taken before the entries are looked at: a change flagged meanwhile sets it again for the next block.
    if (! anyDspPending.exchange (false, std::memory_order_acq_rel))
        return;

    for (int index = 0; index < (int) dispatchEntries.size(); ++index)
    {
        const auto& entry = dispatchEntries[(size_t) index];
        // A plain load first: the exchange is a locked instruction, too dear for every parameter
        // in every block when hardly any has changed.
        if (! entry.smoother->dspPending.load (std::memory_order_relaxed)
            || ! entry.smoother->dspPending.exchange (false, std::memory_order_acq_rel))
            continue;

        const float target = computeTarget (entry);
        entry.smoother->setTarget (target);
        applyParameterToDsp (index, target);
    }
}

float PluginProcessor::computeTarget (const DispatchEntry& entry) const noexcept
{
    const float value = entry.rawValue != nullptr ? entry.rawValue->load (std::memory_order_relaxed) : 0.0f;
    return entry.isLevel ? levelValueToGain (value) : value;
}

void PluginProcessor::applyParameterToDsp (int, float) noexcept
{
}

void PluginProcessor::runPreProcessHook (juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedLock lock (frameworkLock);
    if (preProcessHook)
        preProcessHook (buffer);
}

void PluginProcessor::applyInputGain (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (inLevelSmoother != nullptr)
        inLevelSmoother->syncTarget().applyGain (buffer, numSamples);
}

const float* PluginProcessor::takeInputGains (int numSamples, float& constantGain) noexcept
{
    constantGain = 1.0f;
    if (inLevelSmoother == nullptr)
        return nullptr;

    auto& inLevel = inLevelSmoother->syncTarget();
    if (! inLevel.isSmoothing())
    {
        constantGain = inLevel.getTargetValue();
        return nullptr;
    }

    jassert (numSamples <= inputGains.getNumSamples());
    auto* gains = inputGains.getWritePointer (0);
    for (int i = 0; i < numSamples; ++i)
        gains[i] = inLevel.getNextValue();
    return gains;
}

void PluginProcessor::keepDryCopy (const juce::AudioBuffer<float>& source, int numSourceChannels, int numChannels, int numSamples) noexcept
{
    dryBuffer.setSize (numChannels, numSamples, false, false, true);
    const int numCopied = juce::jlimit (0, numChannels, juce::jmin (numSourceChannels, source.getNumChannels()));
    for (int channel = 0; channel < numCopied; ++channel)
        dryBuffer.copyFrom (channel, 0, source, channel, 0, numSamples);
    for (int channel = numCopied; channel < numChannels; ++channel)
        dryBuffer.clear (channel, 0, numSamples);
}

bool PluginProcessor::updateBypassTarget() noexcept
{
    if (bypassValue != nullptr)
        bypassGain.setTargetValue (bypassValue->load (std::memory_order_relaxed) > 0.5f ? 0.0f : 1.0f);

    // Also while the gain rises from rest at 0, so that the fade-in starts from the very first block.
    return bypassGain.getCurrentValue() > 0.0f || bypassGain.getTargetValue() > 0.0f;
}

void PluginProcessor::crossfadeWithDry (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool dryWhenResting) noexcept
{
    auto* const* out = buffer.getArrayOfWritePointers();
    const auto* const* dry = dryBuffer.getArrayOfReadPointers();

    if (bypassGain.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float g = bypassGain.getNextValue();
            for (int channel = 0; channel < numChannels; ++channel)
                out[channel][i] = (1.0f - g) * dry[channel][i] + g * out[channel][i];
        }
    }
    else if (dryWhenResting && bypassGain.getCurrentValue() <= 0.0f)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::copy (out[channel], dry[channel], numSamples);
    }
}

void PluginProcessor::finishPiece (juce::AudioBuffer<float>& output, int numSamples) noexcept
{
    if (outLevelSmoother != nullptr)
        outLevelSmoother->syncTarget().applyGain (output, numSamples);

    if (inputMeasurer != nullptr)
        inputMeasurer->process (dryBuffer, numSamples);
    if (outputMeasurer != nullptr)
        outputMeasurer->process (output, numSamples);
    pushToAnalysers (dryBuffer, output);
}

//==============================================================================
void PluginProcessor::parameterChanged (const juce::String& parameterId, float)
{
    const auto entry = parameterSmoothers.find (parameterId);
    if (entry == parameterSmoothers.end())
        return;

    entry->second.dspPending.store (true, std::memory_order_release);
    anyDspPending.store (true, std::memory_order_release);
    entry->second.pending.store (true, std::memory_order_release);
    // While the processor is built, or once it is going, nothing is posted: finishConstruction posts the
    // marks made until then.
    if (liveness->isLive)
        triggerAsyncUpdate();
}

void PluginProcessor::handleAsyncUpdate()
{
    const juce::ScopedLock lock (liveness->lock);
    if (! liveness->isLive)
        return;

    for (int index = 0; index < (int) dispatchEntries.size(); ++index)
    {
        const auto& entry = dispatchEntries[(size_t) index];
        if (! entry.smoother->pending.exchange (false, std::memory_order_acq_rel))
            continue;

        const auto& id = dispatchIds.getReference (index);
        if (entry.rawValue == nullptr)
            continue;

        // No block took the change (none runs, or none ran since): it reaches the DSP here.
        {
            // A block running now holds the lock and takes the change at its start or the next one's.
            const juce::SpinLock::ScopedTryLockType lock (dspDispatchLock);
            if (lock.isLocked() && entry.smoother->dspPending.exchange (false, std::memory_order_acq_rel))
            {
                const float target = computeTarget (entry);
                entry.smoother->setTarget (target);
                applyParameterToDsp (index, target);
            }
        }

        const float target = computeTarget (entry);

        if (auto* parameter = params.getParameter (id))
        {
            const juce::ScopedLock lock (stateLock);
            getActiveABElement().setAttribute (id, (double) parameter->getValue());
        }

        onParameterChanged (id, target);
    }
}

void PluginProcessor::onParameterChanged (const juce::String&, float)
{
}

float PluginProcessor::getParameterTarget (const juce::String& parameterId, float value) const
{
    return isLevelParameter (parameterId) ? levelValueToGain (value) : value;
}

//==============================================================================
juce::File PluginProcessor::getPresetsFolder()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    // Without a home the documents folder resolves to "/Documents" (or the root itself).
    if (home.getFullPathName().isEmpty() || home.isRoot() || documents.getFullPathName().isEmpty() || documents.isRoot())
        return {};

    return documents.getChildFile (ProcessorLegalName (orvix::product::maker))
        .getChildFile ("Plugin_Presets")
        .getChildFile (ProcessorLegalName (orvix::product::title));
}

bool PluginProcessor::installFactoryPresetsIfMissing (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || folder.createDirectory().failed())
        return false;

    const auto marker = getFactoryPresetsMarker (folder);
    if (! marker.existsAsFile())
    {
        installFactoryPresets (folder);
        marker.replaceWithText (juce::String (orvix::product::version) + "\n");
    }
    return true;
}

std::optional<juce::Point<int>> PluginProcessor::getSavedEditorSize (juce::Point<int> minimum, juce::Point<int> maximum) const
{
    const int width = savedEditorWidth.load();
    const int height = savedEditorHeight.load();
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return juce::Point<int> (juce::jlimit (minimum.x, juce::jmax (minimum.x, maximum.x), width),
                             juce::jlimit (minimum.y, juce::jmax (minimum.y, maximum.y), height));
}

juce::String PluginProcessor::getCurrentPresetUid() const
{
    const juce::SpinLock::ScopedLockType lock (presetUidLock);
    return currentPresetUid;
}

void PluginProcessor::setCurrentPresetUid (const juce::String& uid)
{
    juce::String previous (uid);
    {
        const juce::SpinLock::ScopedLockType lock (presetUidLock);
        std::swap (previous, currentPresetUid);
    }
}

//==============================================================================
// Parameter elements and the state blob.

void PluginProcessor::storeParameters (juce::XmlElement& element)
{
    for (auto* parameter : getParameters())
    {
        const auto id = getParameterId (parameter);
        if (id.isNotEmpty())
            element.setAttribute (id, (double) parameter->getValue());
    }
    element.setAttribute ("uid", getCurrentPresetUid());
}

void PluginProcessor::loadParameters (const juce::XmlElement& element)
{
    for (auto* parameter : getParameters())
    {
        const auto id = getParameterId (parameter);
        if (id.isEmpty())
            continue;

        // A missing value keeps the parameter as it is; one that is not a finite number ("nan", "inf",
        // "1e999") gives the default, as it does in a state.
        float value = parameter->getValue();
        if (element.hasAttribute (id))
        {
            const double stored = element.getDoubleAttribute (id);
            value = std::isfinite (stored) ? juce::jlimit (0.0f, 1.0f, (float) stored) : parameter->getDefaultValue();
        }
        parameter->setValueNotifyingHost (value);
    }

    const auto uid = element.getStringAttribute ("uid");
    if (uid.isNotEmpty())
        setCurrentPresetUid (uid);
}

bool PluginProcessor::parametersMatch (const juce::XmlElement& element)
{
    for (auto* parameter : getParameters())
    {
        const auto id = getParameterId (parameter);
        if (id.isEmpty())
            continue;
        if (! element.hasAttribute (id))
            return false;
        if (! approximatelyEqual ((float) element.getDoubleAttribute (id), parameter->getValue()))
            return false;
    }
    return true;
}

void PluginProcessor::reloadParameterState (bool)
{
    params.copyState(); // flushes the parameter values into the tree under its lock
}

namespace
{
/** A copy of a saved "params" tree without values that would put a parameter outside its range: values that
    are not finite are dropped (the parameter keeps its value), the others are limited to the range. */
juce::ValueTree makeSafeParameterTree (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& tree)
{
    auto state = juce::ValueTree::fromXml (xml);
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        auto child = state.getChild (i);
        if (! child.hasProperty ("value"))
            continue;

        const float value = child.getProperty ("value");
        auto* parameter = tree.getParameter (child.getProperty ("id").toString());
        if (! std::isfinite (value))
            state.removeChild (i, nullptr);
        else if (parameter != nullptr)
            child.setProperty ("value", parameter->getNormalisableRange().getRange().clipValue (value), nullptr);
    }
    return state;
}
/** The XML of a state blob: the binary XML wrapper read as JUCE reads it, except that text which is not
    valid UTF-8 is refused rather than decoded past its end. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const int numBytes = juce::jmin (sizeInBytes - 8, (int) length);
    if (! juce::CharPointer_UTF8::isValidString (text, numBytes))
        return {};

    return SafeXml::parse (juce::String::fromUTF8 (text, numBytes));
}

/** A tree's XML with its "PARAM" children in the owner's parameter order (JUCE keeps them in id order). */
std::unique_ptr<juce::XmlElement> createTreeXml (juce::AudioProcessorValueTreeState& tree, const juce::AudioProcessor& owner)
{
    auto xml = tree.copyState().createXml();

    struct LayoutOrder
    {
        std::map<juce::String, int> indices;
        int indexOf (const juce::XmlElement* e) const
        {
            const auto found = indices.find (e->getStringAttribute ("id"));
            return found != indices.end() ? found->second : (int) indices.size();
        }
        int compareElements (const juce::XmlElement* a, const juce::XmlElement* b) const { return indexOf (a) - indexOf (b); }
    } order;

    for (auto* parameter : owner.getParameters())
        order.indices.emplace (getParameterId (parameter), (int) order.indices.size());

    xml->sortChildElements (order, true);
    return xml;
}
} // namespace

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);

    juce::XmlElement root ("state");
    root.addChildElement (createTreeXml (params, *this).release());

    auto other = createTreeXml (otherState, dummyProcessor);
    other->setAttribute ("preset_uid", getCurrentPresetUid());
    other->setAttribute ("wnd.x", savedEditorWidth.load());
    other->setAttribute ("wnd.y", savedEditorHeight.load());
    other->setAttribute ("ctrl.x", (double) ctrlPanelX.load());
    other->setAttribute ("ctrl.y", (double) ctrlPanelY.load());
    other->setAttribute ("ctrl.min", ctrlPanelCollapsed.load() ? 1 : 0);
    other->setAttribute ("b_state", bStateActive.load() ? 1 : 0);
    if (stateSaveHook)
        stateSaveHook (*other);
    root.addChildElement (other.release());

    root.addChildElement (new juce::XmlElement (abStateA));
    root.addChildElement (new juce::XmlElement (abStateB));

    copyXmlToBinary (root, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr || xml->getTagName() != "state")
        return;

    // Children are taken by position; one whose tag does not fit its position counts as missing.
    auto childAt = [&xml] (int index, const juce::String& tag) -> const juce::XmlElement* {
        auto* child = xml->getChildElement (index);
        return child != nullptr && child->getTagName() == tag ? child : nullptr;
    };

    const juce::ScopedLock lock (stateLock);
    clearUndoHistory();

    if (auto* saved = childAt (0, params.state.getType().toString()))
        params.replaceState (makeSafeParameterTree (*saved, params));

    if (auto* other = childAt (1, otherState.state.getType().toString()))
    {
        setCurrentPresetUid (other->getStringAttribute ("preset_uid"));
        // Sizes of 0 or less count as unset; the editor limits the others when it applies them.
        auto readSize = [other] (const char* name) {
            const int size = other->getIntAttribute (name, -1);
            return size > 0 ? size : -1;
        };
        savedEditorWidth = readSize ("wnd.x");
        savedEditorHeight = readSize ("wnd.y");
        // Fractions of the main panel: a value that is not a number takes the default, others are limited.
        auto readFraction = [other] (const char* name, float current, float fallback) {
            const double value = other->getDoubleAttribute (name, current);
            return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, (float) value) : fallback;
        };
        ctrlPanelX = readFraction ("ctrl.x", ctrlPanelX.load(), defaultCtrlPanelX);
        ctrlPanelY = readFraction ("ctrl.y", ctrlPanelY.load(), defaultCtrlPanelY);
        ctrlPanelCollapsed = other->getBoolAttribute ("ctrl.min", false);
        bStateActive = other->getBoolAttribute ("b_state", false);
        if (stateLoadHook)
            stateLoadHook (*other);
    }

    // The A/B elements hold parameter attributes only, as storeParameters writes them: text and child
    // elements of a foreign blob are not taken along.
    auto attributesOf = [] (const juce::XmlElement& source) {
        juce::XmlElement element (abStateTag);
        for (int i = 0; i < source.getNumAttributes(); ++i)
            element.setAttribute (source.getAttributeName (i), source.getAttributeValue (i));
        return element;
    };
    if (auto* a = childAt (2, abStateTag))
        abStateA = attributesOf (*a);
    if (auto* b = childAt (3, abStateTag))
        abStateB = attributesOf (*b);

    clearUndoHistory();
}

//==============================================================================
// A/B states and undo.

/** Switches to the other A/B state; undo switches back. */
class PluginProcessor::SwitchABStatesAction : public juce::UndoableAction
{
public:
    explicit SwitchABStatesAction (PluginProcessor& processor)
        : owner (processor)
    {
        const juce::ScopedLock lock (owner.stateLock);
        wasBState = owner.bStateActive;
        activeElement = &owner.getActiveABElement();
        otherCopy = owner.getInactiveABElement();
        owner.storeParameters (currentValues);
    }

    bool perform() override
    {
        {
            const juce::ScopedLock lock (owner.stateLock);
            *activeElement = currentValues;
        }
        owner.loadParameters (otherCopy);
        owner.writeParameterTreeWithoutUndo();
        owner.bStateActive = ! wasBState;
        owner.sendActionMessage (abStateChangedMessage);
        return true;
    }

    bool undo() override
    {
        {
            const juce::ScopedLock lock (owner.stateLock);
            *activeElement = otherCopy;
        }
        owner.loadParameters (currentValues);
        owner.writeParameterTreeWithoutUndo();
        owner.bStateActive = wasBState;
        owner.sendActionMessage (abStateChangedMessage);
        return true;
    }

private:
    PluginProcessor& owner;

public:
    bool wasBState = false;
    juce::XmlElement* activeElement = nullptr;
    juce::XmlElement otherCopy { abStateTag };
    juce::XmlElement currentValues { abStateTag };
};

/** Copies the active A/B state over the other one; undo restores the other one. */
class PluginProcessor::CopyABStatesAction : public juce::UndoableAction
{
public:
    explicit CopyABStatesAction (PluginProcessor& processor)
        : owner (processor)
    {
        const juce::ScopedLock lock (owner.stateLock);
        targetElement = &owner.getInactiveABElement();
        oldCopy = *targetElement;
        owner.storeParameters (owner.getActiveABElement());
        newCopy = owner.getActiveABElement();
    }

    bool perform() override
    {
        const juce::ScopedLock lock (owner.stateLock);
        *targetElement = newCopy;
        return true;
    }

    bool undo() override
    {
        const juce::ScopedLock lock (owner.stateLock);
        *targetElement = oldCopy;
        return true;
    }

private:
    PluginProcessor& owner;

public:
    juce::XmlElement* targetElement = nullptr;
    juce::XmlElement newCopy { abStateTag };
    juce::XmlElement oldCopy { abStateTag };
};

// The tree would record the loaded values as a new undo step on its next flush, which would wipe the redo
// history of the switch being undone: write them into the tree now, outside the undo manager.
void PluginProcessor::writeParameterTreeWithoutUndo()
{
    // The host's state calls replace and copy the tree on their own threads under stateLock.
    const juce::ScopedLock lock (stateLock);
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        auto child = params.state.getChildWithProperty ("id", ranged->getParameterID());
        if (child.isValid())
            child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
    }
}

void PluginProcessor::performUndoable (const char* transactionName, juce::UndoableAction* action)
{
    const juce::ScopedLock lock (stateLock);
    undoManager.beginNewTransaction (transactionName);
    undoManager.perform (action);
}

bool PluginProcessor::switchToAState()
{
    performUndoable ("a_state", new SwitchABStatesAction (*this));
    return true;
}

bool PluginProcessor::switchToBState()
{
    performUndoable ("b_state", new SwitchABStatesAction (*this));
    return true;
}

bool PluginProcessor::syncABStates()
{
    performUndoable ("sync_state", new CopyABStatesAction (*this));
    return true;
}

bool PluginProcessor::abStatesEqual() const
{
    const juce::ScopedLock lock (stateLock);
    return abStateA.isEquivalentTo (&abStateB, true);
}

void PluginProcessor::storeActiveABState()
{
    const juce::ScopedLock lock (stateLock);
    storeParameters (getActiveABElement());
}

// A host's setStateInformation on another thread clears the history inside the tree's replaceState, so every
// use of the undo manager here holds stateLock, which setStateInformation holds throughout.
void PluginProcessor::undo()
{
    const juce::ScopedLock lock (stateLock);
    undoManager.undo();
}

void PluginProcessor::redo()
{
    const juce::ScopedLock lock (stateLock);
    undoManager.redo();
}

bool PluginProcessor::canUndo() const
{
    const juce::ScopedLock lock (stateLock);
    return undoManager.canUndo();
}

bool PluginProcessor::canRedo() const
{
    const juce::ScopedLock lock (stateLock);
    return undoManager.canRedo();
}

void PluginProcessor::clearUndoHistory()
{
    // The tree also records into the undo manager on the message thread (under its own lock, which the
    // host's thread cannot take), so another thread leaves the clearing to the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        const juce::ScopedLock lock (stateLock);
        undoManager.clearUndoHistory();
        return;
    }

    // While the processor is built on another thread, the clearing waits until it is live.
    if (! liveness->isLive)
    {
        undoClearPending = true;
        return;
    }
    postToMessageThread ([this] { clearUndoHistory(); });
}

} // namespace cmn
