// Builds the factory-preset archive at build time:
//
//   make_preset_archive <work folder> <archive.zip>
//
// Every preset file is written by the framework's preset writer (cmn::PresetFile) from plain
// parameter values, normalised by the product's own parameters (the same code a processor builds
// them with, so ids, ranges and defaults cannot drift), into the work folder; the files
// are then packed in a fixed order with fixed time stamps, so the archive is the same byte for
// byte on every build. Folder entries come before their contents so that unpacking in archive
// order creates each folder before its first file.

#include <eq/engine/FilterDesign.h>
#include <framework/processor/CommonParameters.h>
#include <framework/processor/DummyProcessor.h>
#include <framework/processor/PresetFile.h>
#include <plugin/ProductInfo.h>

#include <iostream>
#include <map>

namespace
{
/** The product's parameters in layout order, as a processor builds them, with their defaults. */
class ParameterTable
{
public:
    ParameterTable()
        : tree (owner, nullptr, "params", cmn::createCommonParameters())
    {
        for (auto* parameter : owner.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                parameters.push_back (ranged);
    }

    const std::vector<juce::RangedAudioParameter*>& all() const noexcept { return parameters; }

private:
    cmn::DummyProcessor owner;
    juce::AudioProcessorValueTreeState tree;
    std::vector<juce::RangedAudioParameter*> parameters;
};

// Choice indices of the side-chain equaliser's band types and slopes.
constexpr int peak = (int) bdx::FilterType::Peak;
constexpr int lowPass = (int) bdx::FilterType::LowPass;
constexpr int highPass = (int) bdx::FilterType::HighPass;
constexpr int bandPass = (int) bdx::FilterType::BandPass;
enum Slope
{
    slope12 = 1,
    slope24 = 2
};
enum Processing
{
    stereo = 0,
    midOnly = 1,
    sideOnly = 2,
    midToSide = 3,
    sideToMid = 4
};

struct Setting
{
    juce::String id;
    float value; // plain value: dB, ms, ratio, percent, choice index, 0/1 for switches
};

struct Preset
{
    const char* path; // below the preset folder, without extension
    std::vector<Setting> settings;
};

// A side-chain band switched in: the detector hears the signal through this filter.
std::vector<Setting> band (const char* prefix, int type, float freqHz, float gainDb = 0.0f, float q = 0.707f, int slope = slope12)
{
    auto id = [prefix] (const char* suffix) { return juce::String (prefix) + "_" + suffix; };
    return { { id ("used"), 1.0f }, { id ("powered"), 1.0f }, { id ("type"), (float) type }, { id ("slope"), (float) slope }, { id ("freq"), freqHz }, { id ("gain"), gainDb }, { id ("q"), q } };
}

std::vector<Setting> operator+ (std::vector<Setting> a, const std::vector<Setting>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Compressor settings in the order threshold dB, ratio, attack ms, release ms, knee dB, make-up dB.
std::vector<Setting> comp (float thresholdDb, float ratio, float attackMs, float releaseMs, float kneeDb, float makeUpDb)
{
    return { { "threshold", thresholdDb }, { "ratio", ratio }, { "attack", attackMs }, { "release", releaseMs }, { "knee", kneeDb }, { "make_up", makeUpDb } };
}

std::vector<Preset> factoryPresets()
{
    return {
        { "Bass/Bass attack enhancer", comp (-20, 4, 30, 120, 6, 3) },
        { "Bass/Bass attack reduction", comp (-22, 6, 0.5f, 80, 6, 2) },
        { "Bass/Gentle bass", comp (-16, 2, 20, 250, 24, 2) },
        { "Bass/Groovy bass", comp (-20, 3.5f, 15, 160, 12, 3) + band ("SC_Lo", highPass, 40) },
        { "Bass/Lively bass", comp (-18, 3, 10, 90, 12, 3) },
        { "Bass/Punchy bass", comp (-22, 5, 25, 70, 6, 4) + band ("SC_Lo", highPass, 50) },
        { "Drums/Fine dynamics control", comp (-14, 2, 5, 100, 24, 1) },
        { "Drums/Kick/Anti punch kick", comp (-24, 8, 0.1f, 60, 6, 3) },
        { "Drums/Kick/Punchy kick 1", comp (-20, 4, 20, 80, 6, 3) + band ("SC_Lo", highPass, 30) },
        { "Drums/Kick/Punchy kick 2", comp (-24, 6, 30, 60, 3, 4) },
        { "Drums/Mid focused punch", comp (-20, 4, 15, 90, 12, 3) + band ("SC_Lo", highPass, 120) + band ("SC_Mid", peak, 1200, 6, 0.8f) },
        { "Drums/Snare/Snare punch", comp (-20, 4, 10, 100, 6, 3) },
        { "Drums/Snare/Snare snap 1", comp (-22, 5, 3, 60, 6, 3) },
        { "Drums/Snare/Snare snap 2", comp (-24, 6, 5, 50, 4, 4) },
        { "Drums/Snare/Snare snap 3", comp (-26, 8, 8, 40, 3, 5) },
        { "Drums/Snare/Snare sustain", comp (-28, 6, 0.2f, 200, 12, 6) },
        { "Drums/Toms/Floor low tom", comp (-20, 4, 25, 250, 12, 3) + band ("SC_Lo", highPass, 50) },
        { "Drums/Toms/Floor mid tom", comp (-20, 4, 20, 200, 12, 3) + band ("SC_Lo", highPass, 70) },
        { "Drums/Toms/High tom", comp (-18, 3.5f, 12, 150, 12, 3) + band ("SC_Lo", highPass, 100) },
        { "Drums/Toms/Mid tom", comp (-19, 4, 15, 180, 12, 3) + band ("SC_Lo", highPass, 80) },
        { "EDM/EDM mid Control", comp (-18, 4, 10, 120, 12, 2) + std::vector<Setting> { { "sc_processing", midOnly } } },
        { "EDM/EDM mid-side separation", comp (-16, 3, 10, 150, 12, 2) + std::vector<Setting> { { "sc_processing", sideOnly }, { "sc_ch_link", 0 } } },
        { "EDM/EDM punch 1", comp (-20, 4, 30, 60, 6, 3) },
        { "EDM/EDM punch 2", comp (-24, 6, 40, 50, 3, 5) },
        { "EDM/EDM subtle pump pulse", comp (-26, 8, 2, 300, 12, 4) + band ("SC_Lo", lowPass, 150, 0, 0.707f, slope24) },
        { "Guitar/Low guitar tone fix", comp (-20, 3, 10, 150, 12, 2) + band ("SC_Lo", peak, 200, 9, 1.2f) },
        { "Guitar/Sustained guitar", comp (-30, 6, 1, 400, 18, 8) },
        { "Mid does side", comp (-20, 4, 10, 150, 12, 2) + std::vector<Setting> { { "sc_processing", midToSide } } },
        { "Mix/Bass control 1", comp (-18, 2.5f, 20, 150, 24, 1) + band ("SC_Lo", lowPass, 120, 0, 0.707f, slope24) },
        { "Mix/Bass control 2", comp (-18, 3, 20, 150, 24, 1) + band ("SC_Lo", lowPass, 90, 0, 0.707f, slope24) },
        { "Mix/Bass control 3", comp (-20, 4, 15, 120, 18, 1) + band ("SC_Lo", peak, 80, 12, 1.0f) },
        { "Mix/Gentle wide", comp (-14, 1.5f, 30, 300, 36, 1) + std::vector<Setting> { { "sc_ch_link", 50 } } },
        { "Mix/Hard knee limit", comp (-6, 20, 0.05f, 50, 0, 4) },
        { "Mix/Hard rock punch", comp (-20, 4, 15, 100, 6, 3) },
        { "Mix/Low-mid control 1", comp (-18, 2, 20, 200, 24, 1) + band ("SC_Mid", peak, 250, 9, 1.0f) },
        { "Mix/Low-mid control 2", comp (-18, 2.5f, 15, 180, 24, 1) + band ("SC_Mid", peak, 300, 10, 1.2f) },
        { "Mix/Low-mid control 3", comp (-20, 2.5f, 15, 160, 18, 1) + band ("SC_Mid", peak, 350, 10, 1.4f) },
        { "Mix/Low-mid control 4", comp (-20, 3, 10, 140, 18, 2) + band ("SC_Mid", peak, 400, 12, 1.5f) },
        { "Mix/Low-mid control 5", comp (-22, 3, 10, 120, 12, 2) + band ("SC_Mid", peak, 500, 12, 1.8f) },
        { "Mix/Slight transient extraction", comp (-24, 3, 0.1f, 40, 6, 2) },
        { "Mix/Vocal tweak", comp (-16, 2.5f, 5, 120, 18, 1) + band ("SC_Hi", peak, 3000, 4, 1.0f) },
        { "Parallel compression", comp (-32, 10, 1, 100, 6, 10) + std::vector<Setting> { { "dry_wet", 50 } } },
        { "Piano/Accented piano", comp (-20, 3, 25, 200, 18, 3) },
        { "Piano/Choked piano", comp (-30, 10, 0.5f, 500, 6, 9) },
        { "Side does mid", comp (-20, 4, 10, 150, 12, 2) + std::vector<Setting> { { "sc_processing", sideToMid } } },
        { "Vocal/Agressive vocal", comp (-26, 8, 2, 60, 6, 8) + band ("SC_Lo", highPass, 120) },
        { "Vocal/De-essing backing vocals", comp (-30, 6, 0.5f, 50, 6, 0) + band ("SC_Hi", bandPass, 7000, 0, 2.0f) },
        { "Vocal/Punchy vocals", comp (-22, 4, 12, 90, 12, 4) + band ("SC_Lo", highPass, 100) },
        { "Vocal/Spoken word squeeze", comp (-28, 6, 3, 150, 24, 7) + band ("SC_Lo", highPass, 80) },
    };
}

bool writePresets (const juce::File& folder, const std::vector<Preset>& presets)
{
    const ParameterTable table;
    juce::StringArray ids;
    for (auto* parameter : table.all())
        ids.add (parameter->getParameterID());

    for (const auto& preset : presets)
    {
        // Every parameter a preset does not set keeps its default, the value of a new processor.
        std::map<juce::String, float> normalised;
        for (auto* parameter : table.all())
            normalised[parameter->getParameterID()] = parameter->getDefaultValue();
        for (const auto& setting : preset.settings)
        {
            auto* parameter = ids.contains (setting.id) ? table.all()[(size_t) ids.indexOf (setting.id)] : nullptr;
            if (parameter == nullptr)
            {
                std::cerr << "unknown parameter " << setting.id << " in " << preset.path << "\n";
                return false;
            }
            const auto& range = parameter->getNormalisableRange();
            normalised[setting.id] = range.convertTo0to1 (range.snapToLegalValue (setting.value));
        }

        juce::Array<float> values;
        for (const auto& id : ids)
            values.add (normalised[id]);

        const juce::String relative (preset.path);
        const auto file = folder.getChildFile (relative + orvix::product::presetFileExtension);
        // The uid hashes the path inside the archive, not this build's folder, so every build
        // gives each preset the same uid.
        const auto uid = cmn::PresetFile::makeUid (relative + orvix::product::presetFileExtension);
        const auto result = cmn::PresetFile::writePreset (ids, values, relative.fromLastOccurrenceOf ("/", false, false), file, uid);
        if (result.failed())
        {
            std::cerr << result.getErrorMessage() << "\n";
            return false;
        }
    }
    return true;
}

bool writeArchive (const juce::File& folder, const std::vector<Preset>& presets, const juce::File& target)
{
    // Entry names sorted as a listing of the folder would show them; folders precede their files.
    juce::StringArray files, folders;
    for (const auto& preset : presets)
    {
        const juce::String path (preset.path);
        files.add (path + orvix::product::presetFileExtension);
        for (auto slash = path.indexOfChar ('/'); slash >= 0; slash = path.indexOfChar (slash + 1, '/'))
            folders.addIfNotAlreadyThere (path.substring (0, slash + 1));
    }
    juce::StringArray entries (files);
    entries.addArray (folders);
    entries.sort (false);

    const juce::Time stamp (2024, 0, 1, 12, 0, 0, 0, true);
    juce::ZipFile::Builder builder;
    for (const auto& entry : entries)
    {
        if (entry.endsWithChar ('/'))
            builder.addEntry (new juce::MemoryInputStream (nullptr, 0, false), 0, entry, stamp);
        else
            builder.addEntry (folder.getChildFile (entry).createInputStream().release(), 9, entry, stamp);
    }

    juce::MemoryOutputStream zip;
    if (! builder.writeToStream (zip, nullptr))
        return false;
    juce::MemoryBlock existing;
    if (target.existsAsFile() && target.loadFileAsData (existing) && existing == zip.getMemoryBlock())
        return true; // unchanged: keep the time stamp
    return target.replaceWithData (zip.getData(), zip.getDataSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: make_preset_archive <work folder> <archive.zip>\n";
        return 2;
    }
    // The parameter table's state tree runs a timer: JUCE's message system is set up for it and shut down
    // before the program ends, rather than left to complain about its leftovers on every build.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto folder = cwd.getChildFile (argv[1]);
    const auto target = cwd.getChildFile (argv[2]);
    folder.deleteRecursively();
    const auto presets = factoryPresets();
    if (! folder.createDirectory() || ! writePresets (folder, presets) || ! writeArchive (folder, presets, target))
    {
        std::cerr << "cannot build the factory-preset archive\n";
        return 1;
    }
    return 0;
}
