// Builds the factory-preset archive at build time:
//
//   make_preset_archive <work folder> <archive.zip>
//
// Every preset file is written by the framework's preset writer (cmn::PresetFile) from plain
// parameter values, normalised with the parameters' own ranges, into the work folder; the files
// are then packed in a fixed order with fixed time stamps, so the archive is the same byte for
// byte on every build. Folder entries come before their contents so that unpacking in archive
// order creates each folder before its first file.

#include <compressor/SideChainBandIds.h>
#include <framework/processor/PresetFile.h>
#include <plugin/ProductInfo.h>

#include <iostream>
#include <map>

namespace
{
/** How a parameter's plain value becomes its normalised value: a float range, a choice list or a switch. */
struct ParameterSpec
{
    juce::String id;
    float defaultValue;
    juce::NormalisableRange<float> range; // choices and switches: 0 .. count - 1, step 1
};

ParameterSpec floatParam (const juce::String& id, float start, float end, float interval, float skew, float defaultValue)
{
    return { id, defaultValue, juce::NormalisableRange<float> (start, end, interval, skew) };
}

ParameterSpec choiceParam (const juce::String& id, int numChoices, int defaultIndex)
{
    return { id, (float) defaultIndex, juce::NormalisableRange<float> (0.0f, (float) (numChoices - 1), 1.0f) };
}

ParameterSpec switchParam (const juce::String& id, bool defaultOn = false)
{
    return choiceParam (id, 2, defaultOn ? 1 : 0);
}

// Choice indices of the side-chain equaliser and the side-chain processing modes.
enum BandType
{
    peak = 0,
    lowShelf = 1,
    lowPass = 2,
    highShelf = 3,
    highPass = 4,
    bandPass = 6
};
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

// The processor's parameters in layout order, with the defaults an untouched processor has.
std::vector<ParameterSpec> parameterLayout()
{
    const float levelDefault = std::exp (-0.3f); // 0 dB
    std::vector<ParameterSpec> specs {
        floatParam ("in_level", 0.0f, 1.0f, 0.0f, 1.0f, levelDefault),
        switchParam ("bypass"),
        floatParam ("out_level", 0.0f, 1.0f, 0.0f, 1.0f, levelDefault),
        switchParam ("easy_power"),
        floatParam ("easy_sens", 0.0f, 100.0f, 1.0f, 1.0f, 25.0f),
        switchParam ("easy_vocal"),
        floatParam ("threshold", -60.0f, 10.0f, 1.0f, 1.0f, -18.0f),
        floatParam ("ratio", 1.0f, 20.0f, 0.01f, 0.44485423f, 4.0f),
        floatParam ("attack", 0.01f, 250.0f, 0.01f, 0.326895f, 0.25f),
        floatParam ("release", 10.0f, 2500.0f, 1.0f, 0.32727677f, 250.0f),
        floatParam ("knee", 0.0f, 72.0f, 1.0f, 1.0f, 24.0f),
        floatParam ("knee_depth", 0.0f, 100.0f, 1.0f, 1.0f, 33.0f),
        floatParam ("knee_slope", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f),
        floatParam ("knee_range", 0.0f, 60.0f, 1.0f, 1.0f, 60.0f),
        floatParam ("make_up", -36.0f, 36.0f, 1.0f, 1.0f, 0.0f),
        switchParam ("auto_makeup"),
        floatParam ("dry_wet", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f),
        switchParam ("ext-side-chain"),
        floatParam ("sc_level", -36.0f, 36.0f, 1.0f, 1.0f, 0.0f),
        choiceParam ("sc_processing", 5, stereo),
        floatParam ("sc_ch_link", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f),
    };

    // Unused bands still carry settings that make sense when the user switches them in.
    const struct
    {
        int type;
        float freqHz;
    } bandDefaults[] = { { highPass, 100.0f }, { peak, 1000.0f }, { lowPass, 8000.0f } };
    for (unsigned band = 0; band < 3; ++band)
    {
        specs.push_back (switchParam (makeBandParamId ("used", band)));
        specs.push_back (switchParam (makeBandParamId ("powered", band), true));
        specs.push_back (choiceParam (makeBandParamId ("type", band), 8, bandDefaults[band].type));
        specs.push_back (choiceParam (makeBandParamId ("slope", band), 7, slope12));
        specs.push_back (floatParam (makeBandParamId ("freq", band), 10.0f, 20000.0f, 0.1f, 0.23064294f, bandDefaults[band].freqHz));
        specs.push_back (floatParam (makeBandParamId ("gain", band), -30.0f, 30.0f, 0.01f, 1.0f, 0.0f));
        specs.push_back (floatParam (makeBandParamId ("q", band), 0.025f, 40.0f, 0.001f, 0.18665241f, 0.707f));
    }
    return specs;
}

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
    return { { id ("used"), 1.0f }, { id ("type"), (float) type }, { id ("slope"), (float) slope }, { id ("freq"), freqHz }, { id ("gain"), gainDb }, { id ("q"), q } };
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
    const auto layout = parameterLayout();
    juce::StringArray ids;
    for (const auto& spec : layout)
        ids.add (spec.id);

    for (const auto& preset : presets)
    {
        std::map<juce::String, float> plain;
        for (const auto& spec : layout)
            plain[spec.id] = spec.defaultValue;
        for (const auto& setting : preset.settings)
        {
            if (plain.count (setting.id) == 0)
            {
                std::cerr << "unknown parameter " << setting.id << " in " << preset.path << "\n";
                return false;
            }
            plain[setting.id] = setting.value;
        }

        juce::Array<float> values;
        for (const auto& spec : layout)
            values.add (spec.range.convertTo0to1 (spec.range.snapToLegalValue (plain[spec.id])));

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
