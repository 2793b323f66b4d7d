/*
 * Checks how a plug-in processor saves its state to a binary block and takes it back, and how
 * single XML elements store, match and load its parameters. The tests change parameters through
 * the host interface, pump messages so that the changes are dispatched, then save, load a block
 * and compare what the processor holds. Blocks come from a real save, from XML put in the same
 * wrapper, or from hand-written and mutated bytes. A refused block must leave the saved state as
 * it was; an accepted one restores the parts it can use and clears the undo history.
 */
#include "TestProduct.h"

#include <framework/processor/PresetFile.h>
#include <support/DecimalCommaLocale.h>

#include <gtest/gtest.h>

using namespace orvix::test;

namespace
{
// Saving an unchanged processor twice must give equal bytes: the tests compare whole states by
// comparing two of these blocks.
juce::MemoryBlock getState (cmn::PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock blobOf (const juce::String& xmlText)
{
    // The text has to parse, since the result is dereferenced below. Text that a parser may refuse
    // goes through rawBlobOf instead.
    const auto xml = juce::parseXML (xmlText);
    jassert (xml != nullptr);
    juce::MemoryBlock block;
    // JUCE adds the 8-byte header and the closing zero itself, so only the XML can be unusual in a
    // block made here.
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

void setState (cmn::PluginProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** A processor with an undo step and some non-default values, dispatched. */
struct EditedProcessor
{
    TestProcessor p;

    EditedProcessor()
    {
        // Messages left over from construction are handled first, apart from the edit that
        // follows.
        pumpMessages();
        p.parameter ("threshold").setValueNotifyingHost (0.25f);
        // The edit is made while A is active and B is active afterwards, so a test can see a load
        // go back to A.
        p.switchToBState();
        pumpMessages();
    }
};
} // namespace

TEST (PluginState, BlobIsTheBinaryXmlWrapperWithTheStateLayout)
{
    TestProcessor p;
    pumpMessages();
    const auto block = getState (p);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    // Magic (4 bytes), length (4) and closing zero (1) make 9, so a larger block holds at least
    // one byte of text.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The length counts the text alone, without header or closing zero: a block of 1009 bytes
    // would store 1000.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The two places use different scales. A PARAM holds the real value, an ab_state attribute the
    // normalised one: mix is 100.0 in the first and 1.0 in the second, and threshold -20.0 becomes
    // 0.6666666865348816, the float nearest 2/3 printed as a double. Child order and attribute
    // order are part of the comparison too.
    const juce::String expected =
        R"(<?xml version="1.0" encoding="UTF-8"?> <state><params>)"
        R"(<PARAM id="in_level" value="0.740818202495575"/><PARAM id="bypass" value="0.0"/>)"
        R"(<PARAM id="out_level" value="0.740818202495575"/><PARAM id="threshold" value="-20.0"/>)"
        R"(<PARAM id="mix" value="100.0"/><PARAM id="punch" value="0.0"/></params>)"
        R"(<otherState preset_uid="{00000000-0000-0000-0000-000000000000}" wnd.x="-1" wnd.y="-1" ctrl.x="0.5")"
        R"( ctrl.y="0.0" ctrl.min="0" b_state="0">)"
        R"(OTHER_PARAMS</otherState>)"
        R"(<ab_state in_level="0.740818202495575" bypass="0.0" out_level="0.740818202495575")"
        R"( threshold="0.6666666865348816" mix="1.0" punch="0.0" uid="{00000000-0000-0000-0000-000000000000}"/>)"
        R"(<ab_state in_level="0.740818202495575" bypass="0.0" out_level="0.740818202495575")"
        R"( threshold="0.6666666865348816" mix="1.0" punch="0.0" uid="{00000000-0000-0000-0000-000000000000}"/>)"
        R"(</state>)";

    // The equaliser's engine-wide parameters follow their own layout order.
    juce::String otherParams;
    // Builds the expected text from the live parameters, so it follows their number, order and
    // defaults. The normalised value is converted to the real one and widened to double before
    // printing, which gives the digits the saved state is compared with.
    for (auto* parameter : p.dummyProcessor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        otherParams << "<PARAM id=\"" << ranged->getParameterID() << "\" value=\""
                    << juce::var ((double) ranged->convertFrom0to1 (ranged->getValue())).toString() << "\"/>";
    }

    // The text starts after the 8 header bytes, and taking 9 off the size also leaves out the
    // closing zero.
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes + 8, (int) block.getSize() - 9),
               expected.replace ("OTHER_PARAMS", otherParams));
}

TEST (PluginState, RoundTripRestoresParametersEditorValuesAndABStatesButNotOtherState)
{
    TestProcessor source;
    pumpMessages();
    // Threshold and bypass change before the switch and mix after it, so there are edits on both
    // sides of the A/B switch for the snapshots to carry.
    source.parameter ("threshold").setValueNotifyingHost (0.25f);
    source.parameter ("bypass").setValueNotifyingHost (1.0f);
    pumpMessages();
    source.switchToBState();
    source.parameter ("mix").setValueNotifyingHost (0.5f);
    pumpMessages();
    source.setCurrentPresetUid ("{11111111-2222-3333-4444-555555555555}");
    source.savedEditorWidth = 640;
    source.savedEditorHeight = 480;
    source.ctrlPanelX = 0.25f;
    source.ctrlPanelY = 0.75f;
    source.ctrlPanelCollapsed = true;
    // The hook adds an attribute of its own to the otherState element while saving; the target's
    // load hook must find it there. The -1 it falls back to would show that it was lost.
    source.stateSaveHook = [] (juce::XmlElement& other) { other.setAttribute ("show.plots", 5); };
    // Changed in the source only. The block carries the engine-wide parameters as PARAM children
    // of otherState, yet loading must leave the target's own value alone, as compared further
    // down.
    source.otherState.getParameter ("fft_in_on")->setValueNotifyingHost (0.0f);
    const auto block = getState (source);

    TestProcessor target;
    pumpMessages();
    int shownPlots = -1;
    target.stateLoadHook = [&shownPlots] (const juce::XmlElement& other) { shownPlots = other.getIntAttribute ("show.plots", -1); };
    const float otherBefore = target.otherState.getParameter ("fft_in_on")->getValue();
    setState (target, block);

    // Compared with a float tolerance, because the values went from normalised to real, to text
    // and back again.
    for (const char* id : { "in_level", "bypass", "out_level", "threshold", "mix", "punch" })
        EXPECT_FLOAT_EQ (target.parameter (id).getValue(), source.parameter (id).getValue()) << id;
    EXPECT_EQ (target.getCurrentPresetUid(), "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ (target.savedEditorWidth.load(), 640);
    EXPECT_EQ (target.savedEditorHeight.load(), 480);
    EXPECT_EQ (target.ctrlPanelX.load(), 0.25f);
    EXPECT_EQ (target.ctrlPanelY.load(), 0.75f);
    EXPECT_TRUE (target.ctrlPanelCollapsed.load());
    EXPECT_TRUE (target.isBStateActive());
    // False means that attribute order counts as well, so the snapshots must agree in names,
    // values and order.
    EXPECT_TRUE (target.abStateA.isEquivalentTo (&source.abStateA, false));
    EXPECT_TRUE (target.abStateB.isEquivalentTo (&source.abStateB, false));
    EXPECT_EQ (shownPlots, 5);
    EXPECT_EQ (target.otherState.getParameter ("fft_in_on")->getValue(), otherBefore);
    EXPECT_FALSE (target.canUndo());
    EXPECT_FALSE (target.canRedo());

    // The restored values reach the product through the dispatch.
    target.takeDispatches();
    // The record was emptied just before this pump, so whatever is in it afterwards was dispatched
    // by it.
    pumpMessages();
    EXPECT_FALSE (target.takeDispatches().empty());
}

TEST (PluginState, NumbersAreWrittenAlikeWhateverTheProgramsLocale)
{
    // A host, or another plug-in in its process, may set a global locale that writes a decimal comma.
    // The state, with its A/B snapshots, must still be written as in the "C" locale and read back.
    const auto stateOf = [] (TestProcessor& p) {
        p.parameter ("threshold").setValueNotifyingHost (0.25f);
        p.parameter ("out_level").setValueNotifyingHost (0.7408f);
        pumpMessages();
        p.switchToBState();
        p.parameter ("mix").setValueNotifyingHost (0.123f);
        pumpMessages();
        return getState (p);
    };
    // The reference has to be made before the locale object below exists, because that object
    // stays in force until the end of the test.
    TestProcessor inC;
    const auto expected = stateOf (inC);

    const orvix::test::ScopedDecimalCommaLocale decimalComma;
    // JUCE's own number formatting must keep the point under this locale as well.
    EXPECT_EQ (juce::String (1345.25), "1345.25");
    TestProcessor source;
    const auto written = stateOf (source);
    EXPECT_EQ (written, expected);

    TestProcessor target;
    pumpMessages();
    setState (target, written);
    for (const char* id : { "threshold", "out_level", "mix" })
        EXPECT_FLOAT_EQ (target.parameter (id).getValue(), source.parameter (id).getValue()) << id;
    EXPECT_TRUE (target.abStateA.isEquivalentTo (&source.abStateA, false));
    // Loads the A snapshot's text as numbers while the decimal comma is in force. The 0.7408 was
    // set before the switch to B. It is close to the default 0.740818, but the gap of about
    // 0.00002 is far beyond the four float steps EXPECT_FLOAT_EQ allows, so a value that fell back
    // to the default would be noticed.
    target.switchToAState();
    pumpMessages();
    EXPECT_FLOAT_EQ (target.parameter ("out_level").getValue(), 0.7408f);
}

TEST (PluginState, RejectedBlobsChangeNothing)
{
    EditedProcessor edited;
    auto& p = edited.p;
    const auto valid = getState (p);
    // Needed for the loop below: an undo step must exist for its survival to mean anything.
    ASSERT_TRUE (p.canUndo());

    // Overwrites bytes 4 to 7, the stored length, and leaves text and size as they are. The swap
    // keeps the field little-endian on any machine.
    auto withLength = [&valid] (juce::int32 length) {
        auto block = valid;
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian ((juce::uint32) length);
        std::memcpy (static_cast<char*> (block.getData()) + 4, &littleEndian, 4);
        return block;
    };
    auto withMagicByte3 = [&valid] {
        auto block = valid;
        static_cast<char*> (block.getData())[3] = '?';
        return block;
    };
    // Built by hand because blobOf needs text that parses. Header, length and closing zero are
    // right, so only the unclosed elements can cause the refusal.
    auto brokenXml = [] {
        const juce::String text ("<state><params>");
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        // writeInt is little-endian, so this puts the bytes 56 43 32 21 in the block, which read
        // "VC2!".
        out.writeInt (0x21324356);
        out.writeInt (text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        // The stream may have made the block larger than what was written; flushing trims it
        // before it is returned.
        out.flush();
        return block;
    };

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "8 bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", withMagicByte3() },
        { "length 0", withLength (0) },
        { "negative length", withLength (-5) },
        { "broken xml", brokenXml() },
        { "wrong root", blobOf ("<notstate><params/></notstate>") },
        { "root differs in case", blobOf ("<State/>") },
    };

    const auto before = getState (p);
    for (const auto& [name, block] : cases)
    {
        SCOPED_TRACE (name);
        setState (p, block);
        EXPECT_EQ (getState (p), before);
        // The comparison above is not enough for the blocks with a changed length: they still hold
        // the current state's text, so loading them could leave an equal state. An accepted block
        // clears the history, so a remaining undo step proves the refusal.
        EXPECT_TRUE (p.canUndo());
    }
    // A null pointer with a size, and real data with a negative size, must be turned away as well.
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (valid.getData(), -1);
    EXPECT_EQ (getState (p), before);
}

// Children are recognised by position and tag together: params first, otherState second, then A,
// then B. In "foreign first child" the first slot holds an otherState and is skipped, the second
// and third fit, and the fourth is missing, so B stays. In "A/B in wrong places" no slot has its
// tag and nothing is restored.
TEST (PluginState, MissingOrForeignChildrenAreSkippedOneByOne)
{
    struct Case
    {
        const char* name;
        const char* xml;
        // One flag for each of the four slots, telling whether its content must arrive.
        bool paramsRestored, otherRestored, aRestored, bRestored;
    };
    // Restoring sets threshold to 0 (-60 dB), the uid to "X", A/B to a marker attribute.
    const Case cases[] = {
        { "all four", R"(<state><params><PARAM id="threshold" value="-60"/></params><otherState preset_uid="X"/><ab_state m="1"/><ab_state m="1"/></state>)", true, true, true, true },
        { "params only", R"(<state><params><PARAM id="threshold" value="-60"/></params></state>)", true, false, false, false },
        { "foreign first child", R"(<state><otherState/><otherState preset_uid="X"/><ab_state m="1"/></state>)", false, true, true, false },
        { "foreign second child", R"(<state><params><PARAM id="threshold" value="-60"/></params><other preset_uid="X"/><ab_state m="1"/><ab_state m="1"/></state>)", true, false, true, true },
        { "A/B in wrong places", R"(<state><ab_state m="1"/><ab_state m="1"/><params/><otherState preset_uid="X"/></state>)", false, false, false, false },
        { "empty state", "<state/>", false, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor for each case, since a load changes the parameters and clears the undo
        // step.
        EditedProcessor edited;
        auto& p = edited.p;
        const float thresholdBefore = p.parameter ("threshold").getValue();
        const auto uidBefore = p.getCurrentPresetUid();
        const bool bBefore = p.isBStateActive();

        setState (p, blobOf (c.xml));

        EXPECT_EQ (p.parameter ("threshold").getValue(), c.paramsRestored ? 0.0f : thresholdBefore);
        EXPECT_EQ (p.getCurrentPresetUid(), c.otherRestored ? "X" : uidBefore);
        // The otherState elements here have no b_state, which counts as A. The processor starts in
        // B, so a restored and a skipped element give different answers.
        EXPECT_EQ (p.isBStateActive(), c.otherRestored ? false : bBefore);
        // The marker is no parameter, so a snapshot can have it only if the element from the block
        // was taken over.
        EXPECT_EQ (p.abStateA.hasAttribute ("m"), c.aRestored);
        EXPECT_EQ (p.abStateB.hasAttribute ("m"), c.bRestored);
        EXPECT_FALSE (p.canUndo()); // every accepted block clears the history
    }
}

TEST (PluginState, MissingOtherStateAttributesTakeTheirDefaults)
{
    EditedProcessor edited;
    auto& p = edited.p;
    // Set away from the results expected below, so that a reset can be told from a field left
    // untouched.
    p.savedEditorWidth = 300;
    p.ctrlPanelX = 0.1f;
    p.ctrlPanelCollapsed = true;

    setState (p, blobOf ("<state><params/><otherState/></state>"));
    EXPECT_EQ (p.getCurrentPresetUid(), "");
    EXPECT_EQ (p.savedEditorWidth.load(), -1);
    EXPECT_EQ (p.ctrlPanelX.load(), 0.1f); // the current value when missing
    EXPECT_FALSE (p.ctrlPanelCollapsed.load());
    EXPECT_FALSE (p.isBStateActive());
}

// Sends the same inputs through both ways in: a single element with normalised values and a whole
// block with real ones. Text that gives no finite number leaves the parameter as it was, while a
// finite number out of range is limited to the nearer end.
TEST (PluginState, ValuesFromBlobsAndElementsAreFiniteAndInRange)
{
    TestProcessor p;
    pumpMessages();
    const float mixBefore = p.parameter ("mix").getValue();

    struct Case
    {
        const char* text;
        bool kept;
        float expected;
    };
    // 1e999 is too large for a double and becomes infinite, so it is kept out like "inf". The
    // expected number is not used where kept is true.
    const Case cases[] = { { "nan", true, 0 }, { "inf", true, 0 }, { "-inf", true, 0 }, { "1e999", true, 0 }, { "2.5", false, 1.0f }, { "-1", false, 0.0f }, { "0.25", false, 0.25f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Put back before each way in, so that a result left by the previous load cannot pass for
        // this one.
        p.parameter ("mix").setValueNotifyingHost (mixBefore);
        juce::XmlElement element ("ab_state");
        element.setAttribute ("mix", c.text);
        p.loadParameters (element);
        EXPECT_EQ (p.parameter ("mix").getValue(), c.kept ? mixBefore : c.expected);

        // The same values as raw values inside a blob's parameter tree (mix runs 0..100).
        p.parameter ("mix").setValueNotifyingHost (mixBefore);
        // Translates the normalised cases to the real scale of 0 to 100: 0.25 becomes 25, 2.5
        // becomes 250 and -1 becomes -100. The texts without a finite value go in unchanged.
        const juce::String raw = juce::String (c.text) == "0.25" ? "25" : juce::String (c.text) == "2.5" ? "250"
                                                                      : juce::String (c.text) == "-1"    ? "-100"
                                                                                                         : c.text;
        setState (p, blobOf ("<state><params><PARAM id=\"mix\" value=\"" + raw + "\"/></params></state>"));
        EXPECT_EQ (p.parameter ("mix").getValue(), c.kept ? mixBefore : c.expected);
    }
}

TEST (PluginState, MutatedBlobsNeverCrashOrLeaveBadValues)
{
    EditedProcessor edited;
    auto& p = edited.p;
    const auto valid = getState (p);
    // The fixed seed gives the same mutations on each run, so a failure can be repeated.
    juce::Random random (1234);

    for (int round = 0; round < 3000; ++round)
    {
        // Mutations start from the valid block in each round and do not pile up, but the processor
        // carries whatever an accepted block left in it into the next round.
        juce::MemoryBlock block (valid);
        auto* bytes = static_cast<char*> (block.getData());
        const int mutations = 1 + random.nextInt (8);
        for (int m = 0; m < mutations; ++m)
        {
            const int at = random.nextInt ((int) block.getSize());
            switch (random.nextInt (4))
            {
                case 0:
                    bytes[at] = (char) random.nextInt (256);
                    break;
                case 1:
                    // Characters that matter to the markup, numbers and tags make damage more
                    // likely to get past the parser than random bytes do. The string has 19
                    // characters, so the index runs from 0 to 18.
                    bytes[at] = "<>/=\" 0-9enaPARMtsd"[random.nextInt (19)];
                    break;
                case 2:
                    // Cuts the block at the chosen place, down to nothing when that is 0. The
                    // storage may move, so the pointer is fetched again.
                    block.setSize ((size_t) juce::jmax (0, at), false);
                    bytes = static_cast<char*> (block.getData());
                    break;
                default:
                    // Removes 0 to 15 bytes; a section reaching past the end just shortens the
                    // block. Later bytes move down, so the stored length may no longer fit the
                    // text.
                    block.removeSection ((size_t) at, (size_t) random.nextInt (16));
                    bytes = static_cast<char*> (block.getData());
                    break;
            }
            // Leaves the mutation loop, because nextInt needs a positive limit. The empty block is
            // still handed to the processor.
            if (block.getSize() == 0)
                break;
        }
        setState (p, block);
    }

    for (auto* parameter : p.getParameters())
    {
        const float v = parameter->getValue();
        EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << parameter->getName (100);
    }
    // After 3000 rounds, the valid block must still bring back the exact starting state, so no
    // round may leave something behind that a load cannot overwrite.
    setState (p, valid);
    EXPECT_EQ (getState (p), valid);
}

TEST (PluginState, ParameterElementsMatchAndLoadTheUid)
{
    TestProcessor p;
    juce::XmlElement element ("KV_Orvix");
    p.storeParameters (element);
    EXPECT_TRUE (p.parametersMatch (element));

    element.setAttribute ("uid", "{other}");
    EXPECT_TRUE (p.parametersMatch (element)); // the uid is not compared

    for (const char* id : { "in_level", "bypass", "out_level", "threshold", "mix", "punch" })
    {
        // An element that lacks a parameter does not match, even though the others agree. Each of
        // the six is left out in turn.
        juce::XmlElement missing (element);
        missing.removeAttribute (id);
        EXPECT_FALSE (p.parametersMatch (missing)) << id;
    }
    // This copy also carries the uid "{other}" set above, which the load at the end relies on.
    juce::XmlElement moved (element);
    moved.setAttribute ("threshold", 0.5);
    EXPECT_FALSE (p.parametersMatch (moved));
    // The answer does not depend on what was asked before: the parameter that differed last matches now.
    EXPECT_TRUE (p.parametersMatch (element));
    juce::XmlElement other (element);
    other.setAttribute ("mix", 0.25);
    EXPECT_FALSE (p.parametersMatch (other));
    other.removeAttribute ("mix");
    EXPECT_FALSE (p.parametersMatch (other));

    // Loading keeps the uid unless the element carries a non-empty one.
    p.setCurrentPresetUid ("{kept}");
    // This element has no parameters either, so loading it tests the uid alone.
    juce::XmlElement withoutUid ("x");
    p.loadParameters (withoutUid);
    EXPECT_EQ (p.getCurrentPresetUid(), "{kept}");
    withoutUid.setAttribute ("uid", "");
    p.loadParameters (withoutUid);
    EXPECT_EQ (p.getCurrentPresetUid(), "{kept}");
    // Takes over both the uid and the normalised threshold from the same element.
    p.loadParameters (moved);
    EXPECT_EQ (p.getCurrentPresetUid(), "{other}");
    EXPECT_FLOAT_EQ (p.parameter ("threshold").getValue(), 0.5f);
}

namespace
{
/** A blob around raw text, which need not be XML a parser accepts (blobOf parses first). */
juce::MemoryBlock rawBlobOf (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    // The returned copy has just the bytes written, so no flush is needed here.
    return out.getMemoryBlock();
}

// nested (2, "x") gives <a><a>x</a></a>.
juce::String nested (int levels, const juce::String& inner = {})
{
    return juce::String::repeatedString ("<a>", levels) + inner + juce::String::repeatedString ("</a>", levels);
}
} // namespace

// An accepted block may hold children or text in its A/B elements, but only their attributes may
// reach the snapshots. Nesting that is too deep refuses the whole block: 100 levels inside an A/B
// element are too many, 20 are accepted and then dropped.
TEST (PluginState, HostileBlobsAreRefusedOrTamed)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool accepted;
    };
    const juce::String deepParams = "<state><params>" + nested (30000) + "</params></state>";
    const Case cases[] = {
        { "A/B holding text and a nested element", R"(<state><params/><otherState/><ab_state mix="0.5">text<x><y/></x></ab_state><ab_state>t<z/></ab_state></state>)", true },
        { "nesting of 30000 levels", deepParams, false },
        { "nesting inside an A/B element", "<state><params/><otherState/><ab_state>" + nested (100) + "</ab_state></state>", false },
        { "unclosed nesting", juce::String::repeatedString ("<state>", 40000), false },
        { "nesting within the limit", "<state><params/><otherState/><ab_state mix=\"0.5\">" + nested (20) + "</ab_state></state>", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditedProcessor edited;
        auto& p = edited.p;
        const auto before = getState (p);

        // Uses the raw wrapper so that the test does not have to parse the deep nesting itself.
        setState (p, rawBlobOf (c.text));

        if (! c.accepted)
        {
            EXPECT_EQ (getState (p), before);
            continue;
        }
        // Covers B as well, which the last case leaves out of its block; it must be a plain
        // element all the same.
        for (auto* element : { &p.abStateA, &p.abStateB })
        {
            EXPECT_EQ (element->getNumChildElements(), 0);
            EXPECT_TRUE (element->getAllSubText().isEmpty());
            EXPECT_EQ (element->getTagName(), "ab_state");
        }
        EXPECT_EQ (p.abStateA.getStringAttribute ("mix"), "0.5"); // attributes come along
        // Saving again works and gives a blob the processor takes back unchanged.
        const auto saved = getState (p);
        setState (p, saved);
        EXPECT_EQ (getState (p), saved);
    }
}

TEST (PluginState, EditorValuesFromABlobAreValidated)
{
    struct Case
    {
        const char* wndX;
        const char* ctrlX;
        int width;
        // Both take the same text but have different defaults, 0.5 across and 0.0 down, which is
        // why they differ for "nan" and "inf".
        float panelX, panelY;
    };
    const Case cases[] = {
        { "640", "0.25", 640, 0.25f, 0.25f },
        { "0", "nan", -1, 0.5f, 0.0f },    // no size; not a number takes the default
        { "-20", "inf", -1, 0.5f, 0.0f },  // negative: no size
        { "1e30", "1e30", 1, 1.0f, 1.0f }, // read as an integer, 1e30 is 1; the fraction is limited
        { "100000", "-3", 100000, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wndX + juce::String (" ") + c.ctrlX);
        TestProcessor p;
        setState (p, blobOf (juce::String ("<state><params/><otherState wnd.x=\"") + c.wndX + "\" wnd.y=\"400\" ctrl.x=\"" + c.ctrlX
                             + "\" ctrl.y=\"" + c.ctrlX + "\"/></state>"));
        EXPECT_EQ (p.savedEditorWidth.load(), c.width);
        EXPECT_EQ (p.ctrlPanelX.load(), c.panelX);
        EXPECT_EQ (p.ctrlPanelY.load(), c.panelY);

        // Applied within the editor's limits, or not at all.
        const auto size = p.getSavedEditorSize ({ 200, 150 }, { 4096, 4096 });
        // A width of -1 stands for no saved size and gives no result. Otherwise the width is
        // limited to 200 to 4096, so 1 is raised and 100000 lowered, while the height of 400 is
        // already within 150 to 4096 and stays.
        EXPECT_EQ (size.has_value(), c.width > 0);
        if (size)
        {
            EXPECT_GE (size->x, 200);
            EXPECT_LE (size->x, 4096);
            EXPECT_EQ (size->y, 400);
        }
    }
}
