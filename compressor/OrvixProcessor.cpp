#include "OrvixProcessor.h"

#include "OrvixParams.h"

#include <eq/engine/EqParameters.h>
#include <eq/engine/FilterDesign.h>
#include <framework/processor/BinaryResources.h>
#include <framework/processor/CommonParameters.h>
#include <plugin/ProductInfo.h>
#include <plugin/WebAddresses.h>

#include <cmath>

namespace
{
namespace ids = OrvixParamIds;

// Easy vocal mode limits on a side chain band-limited to 60..1060 Hz; the off values switch the filters off.
constexpr double vocalHighPassHz = 60.0;
constexpr double vocalLowPassHz = 1060.0;
constexpr double highPassOffHz = 0.0;
constexpr double lowPassOffHz = 30000.0;

bool isStereo (const juce::AudioProcessor::Bus* bus)
{
    return bus != nullptr && bus->getCurrentLayout() == juce::AudioChannelSet::stereo();
}

int numChannelsOf (const juce::AudioProcessor::Bus* bus)
{
    return bus != nullptr ? bus->getNumberOfChannels() : 0;
}

} // namespace

//==============================================================================
cmn::PluginProcessor::BusesProperties createProductBuses()
{
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_VST)
        return cmn::PluginProcessor::BusesProperties()
            .withInput ("Stereo In/Side-Chain", juce::AudioChannelSet::discreteChannels (4), true)
            .withOutput ("Stereo Out", juce::AudioChannelSet::stereo(), true);

    return cmn::PluginProcessor::BusesProperties()
        .withInput ("Stereo In", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Stereo Out", juce::AudioChannelSet::stereo(), true)
        .withInput ("Stereo Side-Chain", juce::AudioChannelSet::stereo(), true);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // A host may build the plug-in on a thread of its own while the message thread waits for it: nothing
    // of the construction waits for the message thread (see finishConstruction).
    return new OrvixProcessor();
}

//==============================================================================
OrvixProcessor::OrvixProcessor()
{
    fullEngine = std::make_unique<CompressorEngine>();

    sideChainEq = makeSideChainEq (params, otherState);

    // The side-chain display shows +-30 dB: the first range of the list that is not below 30 dB.
    if (auto* maximumDb = otherState.getParameter (bdx::globalParamIds::maximumDb))
    {
        int choice = (int) bdx::maximumDbValues.size() - 1;
        for (int i = 0; i < (int) bdx::maximumDbValues.size(); ++i)
            if (bdx::maximumDbValues[(size_t) i] >= 30.0f)
            {
                choice = i;
                break;
            }
        maximumDb->beginChangeGesture();
        maximumDb->setValueNotifyingHost (maximumDb->convertTo0to1 ((float) choice));
        maximumDb->endChangeGesture();
    }

    if (sideChainEq != nullptr)
    {
        auto startBands = getSideChainStartBands();
        for (int band = 0; band < (int) startBands.size(); ++band)
        {
            // The editor's controls per band (type, gain, Q, slope): the outer bands offer their slope, the middle band the rest.
            startBands[(size_t) band].extraFlags = band == 1 ? std::array<bool, 4> { true, true, true, false } : std::array<bool, 4> { false, false, false, true };
            sideChainEq->setBand (band, startBands[(size_t) band], false);
        }
        sideChainEq->flushStates();
    }

    // The band set-up is the starting point, not a user's step.
    clearUndoHistory();

    preEqMeter = mtr::makeMeterProcessor();
    postEqMeter = mtr::makeMeterProcessor();
    grMeter = std::make_unique<mtr::GrMeterProcessor>();

    stateLoadHook = [this] (const juce::XmlElement& element) { loadShownPlots (element); };
    stateSaveHook = [this] (juce::XmlElement& element) { saveShownPlots (element); };

    {
        const juce::ScopedLock lock (stateLock);
        storeParameters (currentPresetXml);
        abStateA = currentPresetXml;
        abStateA.setTagName (abStateTag);
        abStateB = abStateA;
    }

    easyEngine = std::make_unique<CompressorEngine>();
    easyEngine->setAdaptiveTimes (true);
    easyEngine->setAutoMakeUp (true);

    extSideChainValue = params.getRawParameterValue (ids::extSideChain);
    auto smootherOf = [this] (const char* id) -> cmn::ParameterSmoother* {
        const auto found = parameterSmoothers.find (id);
        return found != parameterSmoothers.end() ? &found->second : nullptr;
    };
    dryWetSmoother = smootherOf (ids::dryWet);
    easyPowerSmoother = smootherOf (ids::easyPower);

    // Each dispatched parameter's engine setter, found by its dispatch index on the audio thread.
    dspSetters.resize ((size_t) getDispatchIds().size(), nullptr);
    for (int index = 0; index < getDispatchIds().size(); ++index)
    {
        const auto found = getParameterSetters().find (getDispatchIds()[index]);
        if (found != getParameterSetters().end())
            dspSetters[(size_t) index] = found->second;
    }

    // Built on another thread, the processor takes posted calls from now on; the dispatch is posted.
    finishConstruction();

    // The first dispatch runs now rather than with the next message: a host that prepares and renders at
    // once would otherwise start with zero smoothing targets, that is with silent input and output gains.
    if (juce::MessageManager::existsAndIsCurrentThread())
        handleAsyncUpdate();
}

OrvixProcessor::~OrvixProcessor()
{
    // A host may delete the plug-in off its message thread: no posted call may run while the members go.
    shutDownFramework();
    finishEditorWorkAhead();

    preEqMeter.reset();
    postEqMeter.reset();
    grMeter.reset();
    easyEngine.reset();
    sideChainEq.reset();
    fullEngine.reset();
}

//==============================================================================
bool OrvixProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainInput = layouts.getMainInputChannelSet();
    if (mainInput.size() == 0)
        return false;
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    const auto sideChain = layouts.getChannelSet (true, 1);
    const bool sideChainDisabled = sideChain.isDisabled();
    if (mainInput == juce::AudioChannelSet::stereo())
        return sideChain == juce::AudioChannelSet::stereo() || sideChainDisabled;
    return mainInput.size() == 4 && sideChainDisabled;
}

//==============================================================================
juce::String OrvixProcessor::getManualUrl() const
{
    return juce::String::fromUTF8 (orvix::product::getWebAddresses().manual.c_str());
}

juce::String OrvixProcessor::getPresetFileExtension() const
{
    return orvix::product::presetFileExtension;
}

bool OrvixProcessor::installFactoryPresets (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return false;

    juce::MemoryBlock archive;
    if (! cmn::getBinaryResource (factoryPresetArchiveId, archive))
        return false;

    // A file already there is kept: it may be the user's own under a factory preset's name.
    juce::MemoryInputStream stream (archive, false);
    juce::ZipFile zip (stream);
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto path = entry->filename.replaceCharacter ('\\', '/');
        const auto target = folder.getChildFile (path);
        const bool isNewFile = ! path.endsWithChar ('/') && target.isAChildOf (folder) && ! target.exists();

        // JUCE's extraction does not check its writes: on a full disk it leaves a file cut short (or empty)
        // and reports success. Such a file is not a preset; it goes, so that a later installation writes it.
        const bool extracted = zip.uncompressEntry (i, folder, false).wasOk();
        if (! extracted || (isNewFile && target.getSize() != entry->uncompressedSize))
        {
            if (isNewFile)
                target.deleteFile();
            return false;
        }
    }
    return true;
}

void OrvixProcessor::reloadParameterState (bool)
{
    if (sideChainEq != nullptr && sideChainEq->processor != nullptr)
        sideChainEq->processor->paramsTree.copyState();
    params.copyState();
}

void OrvixProcessor::saveShownPlots (juce::XmlElement& element)
{
    element.setAttribute ("show.plots", shownPlots.load());
}

void OrvixProcessor::loadShownPlots (const juce::XmlElement& element)
{
    shownPlots = element.hasAttribute ("show.plots") ? element.getIntAttribute ("show.plots") : -1;
}

//==============================================================================
double OrvixProcessor::getGainReduction()
{
    // No engine lock: the plot samples this on the OpenGL thread every frame, and every value read here is
    // atomic in engines that live as long as the processor.
    if (! prepared || bypassTarget.load() <= 0.0f)
        return 0.0;
    // The reading drops to 0 as soon as the bypass is switched on, before the next block sees it.
    if (bypassValue != nullptr && bypassValue->load() > 0.5f)
        return 0.0;

    const bool easy = easyPowerSmoother != nullptr && easyPowerSmoother->getTarget() > 0.0f;
    const auto* engine = easy ? easyEngine.get() : fullEngine.get();
    if (! sampleRateSupported || engine == nullptr)
        return 0.0;
    return (double) engine->getGainReduction();
}

void OrvixProcessor::getTransferCurve (const std::vector<float>& inputDb, std::vector<float>& outputDb)
{
    // Sized before the lock: the audio thread takes it every block and must not wait for an allocation.
    outputDb.resize (inputDb.size());
    if (inputDb.empty() || fullEngine == nullptr)
    {
        outputDb.clear();
        return;
    }

    const juce::ScopedLock lock (engineLock);
    const auto& gainComputer = fullEngine->getGainComputer();
    for (size_t i = 0; i < inputDb.size(); ++i)
        outputDb[i] = inputDb[i] + gainComputer.computeGainDb (inputDb[i]);
}

//==============================================================================
// Parameter dispatch.

// [message thread] The DSP has the change already; what is left is telling the views about the side chain.
void OrvixProcessor::onParameterChanged (const juce::String& parameterId, float)
{
    if (parameterId == ids::extSideChain)
        sendActionMessage (sideChainChangedMessage);
}

// [audio thread, or the message thread while no block runs]
void OrvixProcessor::applyParameterToDsp (int dispatchIndex, float target) noexcept
{
    if (dispatchIndex < 0 || dispatchIndex >= (int) dspSetters.size() || dspSetters[(size_t) dispatchIndex] == nullptr)
        return;

    const juce::ScopedLock lock (engineLock);
    if (fullEngine != nullptr && easyEngine != nullptr)
        dspSetters[(size_t) dispatchIndex](*this, target);
}

const std::map<juce::String, OrvixProcessor::ParameterSetter>& OrvixProcessor::getParameterSetters()
{
    static const auto setters = makeParameterSetters();
    return setters;
}

bool OrvixProcessor::applyParameter (const juce::String& id, float v)
{
    const auto& setters = getParameterSetters();
    const auto found = setters.find (id);
    if (found == setters.end())
        return false;

    {
        const juce::ScopedLock lock (engineLock);
        if (fullEngine == nullptr || easyEngine == nullptr)
            return false;
        found->second (*this, v);
    }
    if (id == ids::extSideChain)
        sendActionMessage (sideChainChangedMessage);
    return true;
}

// What each product parameter's value does to the engines; "full" and "easy" name them.
std::map<juce::String, OrvixProcessor::ParameterSetter> OrvixProcessor::makeParameterSetters()
{
    std::map<juce::String, ParameterSetter> setters;
    setters[ids::threshold] = [] (OrvixProcessor& p, float v) {
        p.fullEngine->getGainComputer().setThreshold (v);
        p.fullEngine->getGainComputer().updateKnee();
    };
    setters[ids::ratio] = [] (OrvixProcessor& p, float v) {
        p.fullEngine->getGainComputer().setRatio (v);
        p.fullEngine->getGainComputer().updateKnee();
    };
    setters[ids::attack] = [] (OrvixProcessor& p, float v) { p.fullEngine->setAttack (v); };
    setters[ids::release] = [] (OrvixProcessor& p, float v) { p.fullEngine->setRelease (v); };
    setters[ids::knee] = [] (OrvixProcessor& p, float v) {
        p.fullEngine->getGainComputer().setKnee (juce::jmax (v, 0.0625f));
        p.fullEngine->getGainComputer().updateKnee();
    };
    setters[ids::kneeDepth] = [] (OrvixProcessor& p, float v) {
        p.fullEngine->getGainComputer().setKneeDepth (juce::jlimit (0.0f, 1.0f, v / 100.0f));
        p.fullEngine->getGainComputer().updateKnee();
    };
    setters[ids::kneeSlope] = [] (OrvixProcessor& p, float v) {
        p.fullEngine->getGainComputer().setKneeSlope (juce::jlimit (0.0f, 1.0f, v / 100.0f));
        p.fullEngine->getGainComputer().updateKnee();
    };
    setters[ids::kneeRange] = [] (OrvixProcessor& p, float v) {
        p.fullEngine->getGainComputer().setRange (juce::jlimit (0.0f, 72.0f, v));
        p.fullEngine->getGainComputer().updateKnee();
    };
    setters[ids::makeUp] = [] (OrvixProcessor& p, float v) { p.fullEngine->setMakeUp (v); };
    setters[ids::autoMakeUp] = [] (OrvixProcessor& p, float v) { p.fullEngine->setAutoMakeUp (v > 0.0f); };
    setters[ids::dryWet] = [] (OrvixProcessor&, float) {}; // the block processing reads the mix itself
    setters[ids::sideChainLevel] = [] (OrvixProcessor& p, float v) {
        p.fullEngine->setSideChainLevel (v);
        p.easyEngine->setSideChainLevel (v);
    };
    setters[ids::sideChainProcessing] = [] (OrvixProcessor& p, float v) {
        // A value from outside the parameter's range still names one of the modes.
        p.fullEngine->setSideChainMode (juce::jlimit (0, sideChainProcessingChoices.size() - 1, juce::roundToInt (v)));
    };
    setters[ids::channelLink] = [] (OrvixProcessor& p, float v) { p.fullEngine->setChannelLink (v / 100.0f); };
    setters[ids::easyPower] = [] (OrvixProcessor& p, float v) {
        const int on = v >= 0.5f ? 1 : 0;
        if (p.easyModeState.exchange (on) != on)
        {
            // The engine that takes over shows no stale reduction until its first block.
            (on == 1 ? p.easyEngine : p.fullEngine)->clearGainReduction();
        }
    };
    setters[ids::easySens] = [] (OrvixProcessor& p, float v) {
        const float sensitivity = juce::jlimit (0.0f, 100.0f, v);
        auto& curve = p.easyEngine->getGainComputer();
        curve.setThreshold (-0.6f * sensitivity);
        curve.updateKnee();
        curve.setRatio (1.0f + 0.07f * sensitivity);
        curve.updateKnee();
    };
    setters[ids::easyVocal] = [] (OrvixProcessor& p, float v) {
        // Easy vocal mode limits on a side chain band-limited to 60..1060 Hz.
        const bool on = v > 0.0f;
        p.easyEngine->getGainComputer().setLimit (on);
        p.easyEngine->getGainComputer().updateKnee();
        p.easyEngine->setSideChainHighPass (on ? vocalHighPassHz : highPassOffHz);
        p.easyEngine->setSideChainLowPass (on ? vocalLowPassHz : lowPassOffHz);
    };
    setters[ids::extSideChain] = [] (OrvixProcessor&, float) {}; // the block processing reads the routing itself

    jassert (setters.size() == (size_t) OrvixParamIds::numProductParameters);
    return setters;
}

bool OrvixProcessor::computeSideChainAvailable() const
{
    const auto* mainInput = getBus (true, 0);
    if (isStereo (mainInput))
        return isStereo (getBus (true, 1));
    return numChannelsOf (mainInput) == 4;
}

void OrvixProcessor::sizeBuffers (int maximumBlockSize)
{
    const int capacity = juce::jmax (1, maximumBlockSize);
    const int workChannels = juce::jmax (2, getTotalNumInputChannels(), getTotalNumOutputChannels());
    workBuffer.setSize (workChannels, capacity, false, true, false);
    mainBuffer.setSize (2, capacity, false, true, false);
    sideChainBuffer.setSize (2, capacity, false, true, false);
    dryBuffer.setSize (2, capacity, false, true, false);
}

void OrvixProcessor::installHooks (CompressorEngine& engine)
{
    engine.preHook = [this] (juce::AudioBuffer<float>&, juce::AudioBuffer<float>& sideChain) { onEngineSideChain (sideChain); };
    engine.postHook = [this, &engine] (juce::AudioBuffer<float>&, juce::AudioBuffer<float>& sideChain) {
        onEngineProcessed (engine, sideChain);
    };
}

void OrvixProcessor::prepareProcessing (double newSampleRate, int maximumBlockSize)
{
    // A host prepares the plug-in before a user can open its editor.
    startEditorWorkAhead();

    // The block buffers are sized at every rate: a block at an unsupported rate still passes its dry share.
    sizeBuffers (maximumBlockSize);
    updateRouting();

    if (! (newSampleRate >= minimumSampleRate && newSampleRate <= maximumSampleRate))
    {
        sampleRateSupported = false;
        return;
    }
    sampleRateSupported = true;

    const auto numChannels = (juce::uint32) juce::jmin (numChannelsOf (getBus (false, 0)), numChannelsOf (getBus (true, 0)));
    const juce::dsp::ProcessSpec spec { newSampleRate, (juce::uint32) getPieceCapacity(), numChannels };

    {
        const juce::ScopedLock lock (engineLock);
        installHooks (*fullEngine);
        fullEngine->prepare (spec);

        if (sideChainEq != nullptr && sideChainEq->processor != nullptr)
            sideChainEq->processor->prepare (spec);

        for (auto* meter : { preEqMeter.get(), postEqMeter.get() })
            if (meter != nullptr)
                meter->prepare (2, newSampleRate);
        if (grMeter != nullptr)
            grMeter->prepare (2, newSampleRate);

        installHooks (*easyEngine);
        easyEngine->prepare (spec);
    }

    for (const auto* id : getPreparationOrder())
        if (auto* parameter = params.getParameter (id))
            applyParameter (id, parameter->convertFrom0to1 (parameter->getValue()));

    const bool available = computeSideChainAvailable();
    if (available != sideChainAvailable)
    {
        sideChainAvailable = available;
        sendActionMessage (sideChainChangedMessage);
    }

    prepared = true;
}

void OrvixProcessor::releaseProcessing()
{
    prepared = false;
    if (sideChainEq != nullptr && sideChainEq->processor != nullptr)
        sideChainEq->processor->reset();
    if (preEqMeter != nullptr)
        preEqMeter->reset();
    if (postEqMeter != nullptr)
        postEqMeter->reset();
    if (grMeter != nullptr)
        grMeter->reset();
}

//==============================================================================
// Block processing.

// [audio thread]
void OrvixProcessor::onEngineSideChain (juce::AudioBuffer<float>& sideChain)
{
    if (preEqMeter != nullptr)
        preEqMeter->pushAndNotify (sideChain, sideChain.getNumChannels());
    if (sideChainEq != nullptr && sideChainEq->processor != nullptr)
        sideChainEq->processor->process (sideChain, sideChain);
}

// [audio thread]
void OrvixProcessor::onEngineProcessed (const CompressorEngine& engine, juce::AudioBuffer<float>& sideChain)
{
    if (grMeter != nullptr)
        grMeter->pushReductions (sideChain.getNumSamples(), engine.getGainReductionLeft(), engine.getGainReductionRight());
    if (postEqMeter != nullptr)
        postEqMeter->pushAndNotify (sideChain, sideChain.getNumChannels());
}

// [audio thread] One piece of the host block, at most the prepared size.
void OrvixProcessor::processPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();

    routeIntoMainAndSideChain (takeRoutingSource (buffer), n);
    keepDryCopy (mainBuffer, 2, 2, n);
    if (! sampleRateSupported)
        mainBuffer.clear();

    // The compressed share is heard unless the soft bypass rests at 0; while it rests there the engine runs
    // on a silent side chain, so that its reduction and the meters it feeds settle.
    const bool compressedShareHeard = updateBypassTarget();
    bypassTarget.store (bypassGain.getTargetValue(), std::memory_order_relaxed);
    if (! compressedShareHeard)
        sideChainBuffer.clear();
    compress();

    mixDryWet (n);
    crossfadeWithDry (mainBuffer, 2, n, true);
    finishPiece (mainBuffer, n);
    writeOutput (buffer);
}

// [audio thread] What the main and side-chain signals are routed from. A pre-processing hook sees the whole
// work buffer, so with one the work buffer is filled and handed to it under frameworkLock; without one the
// host buffer serves as it is, sparing a copy of every host channel. A host buffer marked clear may hold
// anything: it goes through the work buffer, which reads it as silence.
const juce::AudioBuffer<float>& OrvixProcessor::takeRoutingSource (const juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedLock lock (frameworkLock);
    if (! preProcessHook && ! buffer.hasBeenCleared())
        return buffer;

    fillWorkBuffer (buffer);
    if (preProcessHook)
        preProcessHook (workBuffer);
    return workBuffer;
}

// [audio thread] The work buffer as the host channels it has room for; its other channels silent. A host
// buffer marked clear may hold anything: it reads as silence.
void OrvixProcessor::fillWorkBuffer (const juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();

    // The work buffer was sized for the layout at prepare time; a host buffer with more channels than the
    // layout has only more output channels, which are silent.
    const int numWorkChannels = workBuffer.getNumChannels();
    workBuffer.setSize (numWorkChannels, n, false, false, true);
    const int numCopied = buffer.hasBeenCleared() ? 0 : juce::jmin (buffer.getNumChannels(), numWorkChannels);
    for (int channel = 0; channel < numCopied; ++channel)
        workBuffer.copyFrom (channel, 0, buffer, channel, 0, n);
    for (int channel = numCopied; channel < numWorkChannels; ++channel)
        workBuffer.clear (channel, 0, n);
}

// [audio thread] The main and side-chain signals out of the source (the work buffer or the host buffer), with
// the input gain applied on the way: the same as applying it to every work-buffer channel first, in one pass
// over the routed channels. Source channels the work buffer would not hold read as silence, as there.
void OrvixProcessor::routeIntoMainAndSideChain (const juce::AudioBuffer<float>& source, int n)
{
    mainBuffer.setSize (2, n, false, false, true);
    sideChainBuffer.setSize (2, n, false, false, true);

    const bool externalSideChainWanted = ! juce::JUCEApplicationBase::isStandaloneApp() && extSideChainValue != nullptr
                                         && extSideChainValue->load (std::memory_order_relaxed) > 0.5f;
    const auto routing = getRouting (externalSideChainWanted);

    float gain = 1.0f;
    const float* gains = takeInputGains (n, gain);

    if (routing.firstMain < 0)
    {
        mainBuffer.clear();
        sideChainBuffer.clear();
        return;
    }

    const int numSourceChannels = juce::jmin (source.getNumChannels(), workBuffer.getNumChannels());
    auto routeInto = [&] (juce::AudioBuffer<float>& destination, int firstSource) {
        for (int channel = 0; channel < 2; ++channel)
        {
            auto* out = destination.getWritePointer (channel);
            const int sourceChannel = firstSource + channel;
            if (sourceChannel >= numSourceChannels)
                juce::FloatVectorOperations::clear (out, n);
            else if (gains != nullptr)
                juce::FloatVectorOperations::multiply (out, source.getReadPointer (sourceChannel), gains, n);
            else if (gain == 1.0f)
                juce::FloatVectorOperations::copy (out, source.getReadPointer (sourceChannel), n);
            else if (gain == 0.0f)
                juce::FloatVectorOperations::clear (out, n);
            else
                juce::FloatVectorOperations::multiply (out, source.getReadPointer (sourceChannel), gain, n);
        }
    };

    routeInto (mainBuffer, routing.firstMain);
    if (routing.firstSideChain == routing.firstMain)
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::copy (sideChainBuffer.getWritePointer (channel), mainBuffer.getReadPointer (channel), n);
    else
        routeInto (sideChainBuffer, routing.firstSideChain);
}

// [audio thread] The active engine on the main and side-chain signals under the engine lock; without a
// supported rate the compressed share is silence.
void OrvixProcessor::compress()
{
    const bool easy = easyPowerSmoother != nullptr && easyPowerSmoother->getTarget() > 0.0f;
    auto* engine = easy ? easyEngine.get() : fullEngine.get();

    const juce::ScopedLock lock (engineLock);
    if (sampleRateSupported && engine != nullptr)
        engine->process (mainBuffer, sideChainBuffer);
    else
        mainBuffer.clear();
}

// [audio thread] Host channels 0 and 1 take the main signal; the other output channels are silent.
void OrvixProcessor::writeOutput (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int numHostChannels = buffer.getNumChannels();
    for (int channel = 0; channel < juce::jmin (2, numHostChannels); ++channel)
        buffer.copyFrom (channel, 0, mainBuffer, channel, 0, n);
    for (int channel = 2; channel < juce::jmin (getTotalNumOutputChannels(), numHostChannels); ++channel)
        buffer.clear (channel, 0, n);
}

// Which work-buffer channels feed the main and the side-chain signal; -1 where they are silent.
OrvixProcessor::Routing OrvixProcessor::computeRouting (bool externalSideChainWanted) const
{
    Routing routing;
    const auto* mainInput = getBus (true, 0);

    if (isStereo (mainInput))
    {
        routing.firstMain = getChannelIndexInProcessBlockBuffer (true, 0, 0);
        routing.firstSideChain = routing.firstMain;
        if (externalSideChainWanted && isStereo (getBus (true, 1)))
            routing.firstSideChain = getChannelIndexInProcessBlockBuffer (true, 1, 0);
    }
    else if (numChannelsOf (mainInput) == 4)
    {
        routing.firstMain = 0;
        routing.firstSideChain = externalSideChainWanted ? 2 : 0;
    }

    return routing;
}

void OrvixProcessor::updateRouting()
{
    for (const int wanted : { 0, 1 })
    {
        const auto routing = computeRouting (wanted == 1);
        routedMain[wanted].store (routing.firstMain, std::memory_order_relaxed);
        routedSideChain[wanted].store (routing.firstSideChain, std::memory_order_relaxed);
    }
}

void OrvixProcessor::processorLayoutsChanged()
{
    updateRouting();
}

// [audio thread]
OrvixProcessor::Routing OrvixProcessor::getRouting (bool externalSideChainWanted) const noexcept
{
    const int wanted = externalSideChainWanted ? 1 : 0;
    return { routedMain[wanted].load (std::memory_order_relaxed), routedSideChain[wanted].load (std::memory_order_relaxed) };
}

// [audio thread] main = w * main + (1 - w) * dry, w from the smoothed "dry_wet" percent.
void OrvixProcessor::mixDryWet (int numSamples)
{
    if (dryWetSmoother == nullptr)
        return;

    auto& mix = dryWetSmoother->syncTarget();
    auto* const* out = mainBuffer.getArrayOfWritePointers();
    const auto* const* dry = dryBuffer.getArrayOfReadPointers();

    if (mix.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float w = juce::jlimit (0.0f, 1.0f, mix.getNextValue() * 0.01f);
            for (int channel = 0; channel < 2; ++channel)
                out[channel][i] = (1.0f - w) * dry[channel][i] + w * out[channel][i];
        }
        return;
    }

    const float w = juce::jlimit (0.0f, 1.0f, mix.getCurrentValue() * 0.01f);
    if (w >= 1.0f)
        return;
    for (int channel = 0; channel < 2; ++channel)
    {
        juce::FloatVectorOperations::multiply (out[channel], w, numSamples);
        juce::FloatVectorOperations::addWithMultiply (out[channel], dry[channel], 1.0f - w, numSamples);
    }
}
