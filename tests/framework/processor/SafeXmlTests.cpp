#include "PresetTestFolder.h"

#include <framework/processor/PresetFile.h>
#include <framework/processor/SafeXml.h>

#include <gtest/gtest.h>

using cmn::SafeXml;

namespace
{
juce::String nestedElements (int levels)
{
    return juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels);
}
} // namespace

TEST (SafeXml, CountsOnlyRealElementNesting)
{
    struct Case
    {
        const char* name;
        juce::String text;
        int depth; // the smallest limit the text passes
    };
    const Case cases[] = {
        { "flat", "<a/>", 1 },
        { "siblings", "<r><a/><b></b><c x='1'/></r>", 2 },
        { "three levels", "<r><a><b/></a></r>", 3 },
        { "declaration and doctype", "<?xml version=\"1.0\"?><!DOCTYPE r><r><a/></r>", 2 },
        { "comment full of tags", "<r><!-- <a><b><c> --></r>", 1 },
        { "CDATA full of tags", "<r><![CDATA[<a><b><c>]]></r>", 1 },
        { "quoted '>' and '/>'", "<r a=\"x>y\" b='/>'><c/></r>", 2 },
        { "self-closing with spaces", "<r><a x=\"1\" /><b/></r>", 2 },
        { "deep", nestedElements (64), 64 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (SafeXml::isNestingWithin (c.text, c.depth));
        EXPECT_FALSE (SafeXml::isNestingWithin (c.text, c.depth - 1));
    }
}

TEST (SafeXml, RefusesDeepTextBeforeTheParserSeesIt)
{
    EXPECT_NE (SafeXml::parse (nestedElements (SafeXml::maxNestingDepth)), nullptr);
    EXPECT_EQ (SafeXml::parse (nestedElements (SafeXml::maxNestingDepth + 1)), nullptr);
    // Deep enough to overflow the parser's recursion on any thread's stack.
    EXPECT_EQ (SafeXml::parse (nestedElements (40000)), nullptr);
    EXPECT_EQ (SafeXml::parse (juce::String::repeatedString ("<a>", 40000)), nullptr);

    orvix::test::PresetTestFolder folder;
    const auto deep = folder.write ("deep.kvox_preset", "<KV_Orvix threshold=\"0.5\">" + nestedElements (40000) + "</KV_Orvix>");
    EXPECT_EQ (cmn::PresetFile::read (deep), nullptr);
}

TEST (SafeXml, RefusesDocumentTypeDeclarations)
{
    // JUCE expands a declaration's entities without a limit and reads the files it names. It reads an
    // entity inside an entity from a place of its own, and in the first case that is the entity itself.
    const juce::String cases[] = {
        "<?xml version=\"1.0\"?>\n<!DOCTYPE KV_Orvix [<!ENTITY a \"&xa;\">]>\n<KV_Orvix preset_name=\"&a;\"/>",
        "<!DOCTYPE r [<!ENTITY a \"xxxxxxxxxx\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><r v=\"&d;&d;&d;\"/>",
        "<!DOCTYPE r SYSTEM \"/etc/passwd\"><r v=\"&x;\"/>",
        "<!doctype r><r/>",
    };
    for (const auto& text : cases)
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (SafeXml::isSafeToParse (text));
        EXPECT_EQ (SafeXml::parse (text), nullptr);
    }
    EXPECT_TRUE (SafeXml::isSafeToParse ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KV_Orvix preset_name=\"a &amp; b\"/>"));

    // The file that crashed the preset list's scan at every start of the program.
    orvix::test::PresetTestFolder folder;
    const auto recursive = folder.write ("entity.kvox_preset", cases[0]);
    EXPECT_EQ (cmn::PresetFile::read (recursive), nullptr);
}

TEST (SafeXml, RefusesAnElementWithMoreAttributesThanTheLimit)
{
    auto element = [] (int numAttributes) {
        std::string text ("<KV_Orvix note=\"a=b\"");
        for (int i = 1; i < numAttributes; ++i)
            text += " a" + std::to_string (i) + "=\"1\"";
        return juce::String (text + "><child x=\"1\"/></KV_Orvix>");
    };
    EXPECT_TRUE (SafeXml::isSafeToParse (element (SafeXml::maxAttributesPerElement)));
    EXPECT_NE (SafeXml::parse (element (SafeXml::maxAttributesPerElement)), nullptr);
    EXPECT_FALSE (SafeXml::isSafeToParse (element (SafeXml::maxAttributesPerElement + 1)));

    // Reading this file of 540 kB held the program's start for 39 s; the preset list now takes it as a
    // file it cannot read.
    orvix::test::PresetTestFolder folder;
    const auto many = folder.write ("many.kvox_preset", element (50000));
    EXPECT_EQ (cmn::PresetFile::read (many), nullptr);
}
