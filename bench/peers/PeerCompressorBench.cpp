#include <bench/support/WholeBlockSetup.h>

#include <benchmark/benchmark.h>

// JUCE's copy of lilv's header and the LV2 headers beside it declare the host library's interface; the
// library itself (liblilv-0) is opened at run time, so that this program builds and runs without it.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <numeric>
#include <string>
#include <vector>

// Our whole plug-in block beside peer compressors, on the same signal: 48 kHz stereo, blocks of 512,
// the music-like programme, threshold -18 dB and 4:1, each peer otherwise at its defaults. The peers
// are LV2 plug-ins found at run time through lilv (LV2_PATH or the system's LV2 folders); those that
// are not installed are left out, and without lilv only our processor runs.
//
// Each case plays the programme block by block and times each block's processing alone;
// fastest_pass_per_frame is one pass through the programme made of each block's fastest time over the
// run, per stereo frame. Repetitions of the cases are interleaved in random order (run alternately, so
// that a slower spell of the machine falls on all of them); the "min" rows are the fastest repetition,
// and the summary at the end gives each case's fastest figures and the ratio of its fastest pass to
// each peer's. Defaults: 15 repetitions of at least 0.2 s each;
// any benchmark flag overrides them.
namespace
{
using namespace orvix_bench;
constexpr int blockSize = 512;

/** Plays the programme's blocks through process (left, right, n), timing each call. */
template <typename Process>
void playProgramme (benchmark::State& state, Process&& process)
{
    const auto& programme = getProgramme();
    const int blocksPerPass = programme.getNumSamples() / blockSize;
    int block = 0;
    auto nextBlock = [&] {
        const int start = block * blockSize;
        block = (block + 1) % blocksPerPass;
        return start;
    };

    // Past any fade-in, so that every block runs the steady path.
    for (int i = 0; i < (int) (0.2 * sampleRate) / blockSize + 1; ++i)
    {
        const int start = nextBlock();
        process (programme.getReadPointer (0, start), programme.getReadPointer (1, start), blockSize);
    }

    std::vector<double> fastestBlockSeconds ((size_t) blocksPerPass, std::numeric_limits<double>::infinity());
    for (auto _ : state)
    {
        const int index = block;
        const int start = nextBlock();
        const auto started = std::chrono::steady_clock::now();
        process (programme.getReadPointer (0, start), programme.getReadPointer (1, start), blockSize);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        fastestBlockSeconds[(size_t) index] = std::min (fastestBlockSeconds[(size_t) index], took.count());
    }

    state.counters["per_frame"] = benchmark::Counter ((double) blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const double fastestPass = std::accumulate (fastestBlockSeconds.begin(), fastestBlockSeconds.end(), 0.0);
    if (std::isfinite (fastestPass))
        state.counters["fastest_pass_per_frame"] = fastestPass / ((double) blocksPerPass * blockSize);
}

void runOrvix (benchmark::State& state, Mode mode)
{
    auto processor = makeProcessor (mode, blockSize);
    // Main and side-chain bus, the programme on both (the external side chain is off); the copy in is
    // timed too, as a host's copy into its plug-in's buffers would be.
    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;
    playProgramme (state, [&] (const float* left, const float* right, int n) {
        for (int channel = 0; channel < 4; ++channel)
            buffer.copyFrom (channel, 0, channel % 2 == 0 ? left : right, n);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });
    processor->releaseResources();
}

//==============================================================================
/** The part of lilv this program uses, opened at run time; isAvailable() tells whether it was found. */
struct Lilv
{
    Lilv()
    {
        library = dlopen ("liblilv-0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        const bool complete = load (worldNew, "lilv_world_new") && load (worldLoadAll, "lilv_world_load_all")
                              && load (worldGetAllPlugins, "lilv_world_get_all_plugins") && load (newUri, "lilv_new_uri")
                              && load (nodeFree, "lilv_node_free") && load (pluginsGetByUri, "lilv_plugins_get_by_uri")
                              && load (pluginGetNumPorts, "lilv_plugin_get_num_ports")
                              && load (pluginGetPortByIndex, "lilv_plugin_get_port_by_index")
                              && load (portGetSymbol, "lilv_port_get_symbol") && load (nodeAsString, "lilv_node_as_string")
                              && load (portIsA, "lilv_port_is_a") && load (pluginGetPortRangesFloat, "lilv_plugin_get_port_ranges_float")
                              && load (pluginInstantiate, "lilv_plugin_instantiate") && load (instanceFree, "lilv_instance_free");
        if (complete)
        {
            world = worldNew();
            if (world != nullptr)
                worldLoadAll (world);
        }
    }

    bool isAvailable() const noexcept { return world != nullptr; }

    /** The installed plug-in with this URI, or null. */
    const LilvPlugin* findPlugin (const char* uri) const
    {
        auto* node = newUri (world, uri);
        const auto* plugin = pluginsGetByUri (worldGetAllPlugins (world), node);
        nodeFree (node);
        return plugin;
    }

    /** Whether the port belongs to the LV2 class with this URI. */
    bool portIs (const LilvPlugin* plugin, const LilvPort* port, const char* classUri) const
    {
        auto* node = newUri (world, classUri);
        const bool result = portIsA (plugin, port, node);
        nodeFree (node);
        return result;
    }

    decltype (&lilv_world_new) worldNew = nullptr;
    decltype (&lilv_world_load_all) worldLoadAll = nullptr;
    decltype (&lilv_world_get_all_plugins) worldGetAllPlugins = nullptr;
    decltype (&lilv_new_uri) newUri = nullptr;
    decltype (&lilv_node_free) nodeFree = nullptr;
    decltype (&lilv_plugins_get_by_uri) pluginsGetByUri = nullptr;
    decltype (&lilv_plugin_get_num_ports) pluginGetNumPorts = nullptr;
    decltype (&lilv_plugin_get_port_by_index) pluginGetPortByIndex = nullptr;
    decltype (&lilv_port_get_symbol) portGetSymbol = nullptr;
    decltype (&lilv_node_as_string) nodeAsString = nullptr;
    decltype (&lilv_port_is_a) portIsA = nullptr;
    decltype (&lilv_plugin_get_port_ranges_float) pluginGetPortRangesFloat = nullptr;
    decltype (&lilv_plugin_instantiate) pluginInstantiate = nullptr;
    decltype (&lilv_instance_free) instanceFree = nullptr;

    // Kept open and alive until the program ends: plug-in instances may be freed at static teardown.
    void* library = nullptr;
    LilvWorld* world = nullptr;

private:
    template <typename Function>
    bool load (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (dlsym (library, name));
        return function != nullptr;
    }
};

const Lilv& getLilv()
{
    static const Lilv lilv;
    return lilv;
}

/** A URID map for plug-ins that ask for one: each URI gets the next number. */
struct UridMap
{
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*> (handle)->ids;
        return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
    }

    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map feature { this, &UridMap::map };
};

/** A peer compressor: its LV2 URI and the control values, by port symbol, that set it to -18 dB and 4:1. */
struct Peer
{
    const char* name;
    const char* uri;
    std::vector<std::pair<const char*, float>> settings;
};

const std::vector<Peer>& getPeers()
{
    static const std::vector<Peer> peers {
        // Ratio is the attenuation in dB per dB above the threshold: 0.75 is 4:1.
        { "x42-darc stereo", "http://gareus.org/oss/lv2/darc#stereo", { { "threshold", -18.0f }, { "Ratio", 0.75f } } },
        // Threshold as a linear level: 0.125893 is -18 dB.
        { "Calf Compressor", "http://calf.sourceforge.net/plugins/Compressor", { { "threshold", 0.125893f }, { "ratio", 4.0f }, { "bypass", 0.0f } } },
    };
    return peers;
}

/** One instance of an LV2 peer with its ports connected: audio in and out, controls at their defaults
    and the peer's settings, atom ports to an empty sequence, any other port to a spare buffer. */
class PeerInstance
{
public:
    PeerInstance (const Lilv& lilvToUse, const LilvPlugin* plugin, const Peer& peer)
        : lilv (lilvToUse)
    {
        const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
        const LV2_Feature* features[] = { &mapFeature, nullptr };
        instance = lilv.pluginInstantiate (plugin, sampleRate, features);
        if (instance == nullptr)
            return;

        const auto numPorts = lilv.pluginGetNumPorts (plugin);
        std::vector<float> minimum (numPorts), maximum (numPorts), defaults (numPorts);
        lilv.pluginGetPortRangesFloat (plugin, minimum.data(), maximum.data(), defaults.data());
        controls.resize (numPorts, 0.0f);
        spare.resize ((size_t) numPorts, std::vector<float> ((size_t) blockSize * 4));

        const auto sequenceType = UridMap::map (&urids, LV2_ATOM__Sequence);
        for (uint32_t index = 0; index < numPorts; ++index)
        {
            const auto* port = lilv.pluginGetPortByIndex (plugin, index);
            const std::string symbol = lilv.nodeAsString (lilv.portGetSymbol (plugin, port));
            const bool isInput = lilv.portIs (plugin, port, LV2_CORE__InputPort);
            void* location = spare[index].data();

            if (lilv.portIs (plugin, port, LV2_CORE__AudioPort))
            {
                auto& channels = isInput ? inputs : outputs;
                if (channels.size() < 2)
                {
                    channels.emplace_back ((size_t) blockSize, 0.0f);
                    location = channels.back().data();
                }
            }
            else if (lilv.portIs (plugin, port, LV2_CORE__ControlPort))
            {
                controls[index] = std::isnan (defaults[index]) ? 0.0f : defaults[index];
                for (const auto& [settingSymbol, value] : peer.settings)
                    if (symbol == settingSymbol)
                    {
                        controls[index] = value;
                        ++settingsFound;
                    }
                location = &controls[index];
            }
            else if (lilv.portIs (plugin, port, LV2_ATOM__AtomPort))
            {
                // An empty sequence in; out, the room the plug-in may write into.
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (spare[index].data());
                sequence->atom.type = isInput ? sequenceType : 0;
                sequence->atom.size = isInput ? (uint32_t) sizeof (LV2_Atom_Sequence_Body)
                                              : (uint32_t) (spare[index].size() * sizeof (float) - sizeof (LV2_Atom));
                sequence->body.unit = 0;
                sequence->body.pad = 0;
            }
            lilv_instance_connect_port (instance, index, location);
        }
        outputAtoms = findOutputAtoms (plugin, numPorts);
        lilv_instance_activate (instance);
    }

    ~PeerInstance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv.instanceFree (instance);
        }
    }

    /** Whether it runs: instantiated, stereo in and out, and every setting of the peer found. */
    bool isUsable (const Peer& peer) const noexcept
    {
        return instance != nullptr && inputs.size() == 2 && outputs.size() == 2 && settingsFound == (int) peer.settings.size();
    }

    void process (const float* left, const float* right, int n)
    {
        std::copy (left, left + n, inputs[0].begin());
        std::copy (right, right + n, inputs[1].begin());
        // The plug-in has written into the room of its output sequences: give it back.
        for (const auto index : outputAtoms)
            reinterpret_cast<LV2_Atom*> (spare[index].data())->size = (uint32_t) (spare[index].size() * sizeof (float) - sizeof (LV2_Atom));
        lilv_instance_run (instance, (uint32_t) n);
        benchmark::DoNotOptimize (outputs[0].data());
    }

private:
    std::vector<uint32_t> findOutputAtoms (const LilvPlugin* plugin, uint32_t numPorts) const
    {
        std::vector<uint32_t> found;
        for (uint32_t index = 0; index < numPorts; ++index)
        {
            const auto* port = lilv.pluginGetPortByIndex (plugin, index);
            if (lilv.portIs (plugin, port, LV2_ATOM__AtomPort) && lilv.portIs (plugin, port, LV2_CORE__OutputPort))
                found.push_back (index);
        }
        return found;
    }

    const Lilv& lilv;
    UridMap urids;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> inputs, outputs, spare;
    std::vector<float> controls;
    std::vector<uint32_t> outputAtoms;
    int settingsFound = 0;
};

void runPeer (benchmark::State& state, const LilvPlugin* plugin, const Peer& peer)
{
    // Flush denormals as a host's audio thread does (our processor does it for itself).
    const juce::ScopedNoDenormals noDenormals;
    PeerInstance instance (getLilv(), plugin, peer);
    if (! instance.isUsable (peer))
    {
        state.SkipWithError ("the plug-in did not instantiate as a stereo compressor with these settings");
        return;
    }
    playProgramme (state, [&] (const float* left, const float* right, int n) { instance.process (left, right, n); });
}

//==============================================================================
/** The console report, then each case's fastest figures and their ratio to each peer that ran. */
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    SummaryReporter()
        : ConsoleReporter (isatty (STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular)
    {
    }

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "min" || run.error_occurred)
                continue;
            auto& best = fastest[run.run_name.function_name];
            for (const auto* counter : { "per_frame", "fastest_pass_per_frame" })
                if (const auto found = run.counters.find (counter); found != run.counters.end())
                    best[counter] = std::min (best.count (counter) != 0 ? best[counter] : std::numeric_limits<double>::infinity(), (double) found->second);
            if (std::find (order.begin(), order.end(), run.run_name.function_name) == order.end())
                order.push_back (run.run_name.function_name);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf ("\nFastest of all repetitions, ns per stereo frame (block %d, 48 kHz):\n", blockSize);
        std::printf ("%-28s %12s %12s", "case", "per_frame", "fastest_pass");
        for (const auto& peer : getPeers())
            if (fastest.count (peer.name) != 0)
                std::printf ("  /%-18s", peer.name);
        std::printf ("\n");
        for (const auto& name : order)
        {
            auto& figures = fastest[name];
            std::printf ("%-28s %12.2f %12.2f", name.c_str(), figures["per_frame"] * 1e9, figures["fastest_pass_per_frame"] * 1e9);
            for (const auto& peer : getPeers())
                if (fastest.count (peer.name) != 0)
                    std::printf ("  %19.3f", figures["fastest_pass_per_frame"] / fastest[peer.name]["fastest_pass_per_frame"]);
            std::printf ("\n");
        }
        std::fflush (stdout);
    }

private:
    std::map<std::string, std::map<std::string, double>> fastest;
    std::vector<std::string> order;
};
} // namespace

int main (int argc, char** argv)
{
    // The defaults first: a flag given on the command line comes later and wins.
    std::vector<char*> arguments { argv[0] };
    std::string defaults[] = { "--benchmark_repetitions=15", "--benchmark_min_time=0.2", "--benchmark_enable_random_interleaving=true",
                               "--benchmark_display_aggregates_only=true" };
    for (auto& flag : defaults)
        arguments.push_back (flag.data());
    arguments.insert (arguments.end(), argv + 1, argv + argc);
    int numArguments = (int) arguments.size();
    benchmark::Initialize (&numArguments, arguments.data());

    const auto fastest = [] (const std::vector<double>& values) { return *std::min_element (values.begin(), values.end()); };
    benchmark::RegisterBenchmark ("Orvix bands off", runOrvix, fullBandsOff)->UseRealTime()->ComputeStatistics ("min", fastest);
    benchmark::RegisterBenchmark ("Orvix three bands", runOrvix, fullThreeBands)->UseRealTime()->ComputeStatistics ("min", fastest);

    const auto& lilv = getLilv();
    if (! lilv.isAvailable())
        std::printf ("lilv (liblilv-0.so.0) not found: no peer runs\n");
    for (const auto& peer : getPeers())
    {
        const auto* plugin = lilv.isAvailable() ? lilv.findPlugin (peer.uri) : nullptr;
        if (plugin != nullptr)
            benchmark::RegisterBenchmark (peer.name, runPeer, plugin, peer)->UseRealTime()->ComputeStatistics ("min", fastest);
        else if (lilv.isAvailable())
            std::printf ("%s (%s) is not installed: left out\n", peer.name, peer.uri);
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
