// cmn::PluginProcessor: parameter elements (store, load, compare), the state blob the host saves and
// restores, and the editor size it carries.
//
// Threads: the host calls getStateInformation and setStateInformation on any thread; both hold stateLock
// throughout, the lock that also guards the A/B elements. The element helpers run on the message thread.

#include "PluginProcessor.h"

#include "ApproximatelyEqual.h"
#include "PluginProcessor_Internal.h"
#include "SafeXml.h"

#include <cmath>
#include <map>

namespace cmn
{
namespace
{
using detail::getParameterId;
} // namespace

std::optional<juce::Point<int>> PluginProcessor::getSavedEditorSize (juce::Point<int> minimum, juce::Point<int> maximum) const
{
    const int width = savedEditorWidth.load();
    const int height = savedEditorHeight.load();
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return juce::Point<int> (juce::jlimit (minimum.x, juce::jmax (minimum.x, maximum.x), width),
                             juce::jlimit (minimum.y, juce::jmax (minimum.y, maximum.y), height));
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
    const auto matches = [&element] (juce::AudioProcessorParameter* parameter) {
        const auto id = getParameterId (parameter);
        return id.isEmpty()
               || (element.hasAttribute (id) && approximatelyEqual ((float) element.getDoubleAttribute (id), parameter->getValue()));
    };

    // While a host automates a parameter, the preset box asks after every change: the parameter that differed
    // the last time most likely still does, and one look at it answers without walking the whole list.
    const auto& parameters = getParameters();
    if (juce::isPositiveAndBelow (lastMismatchingParameter, parameters.size()) && ! matches (parameters[lastMismatchingParameter]))
        return false;

    for (int i = 0; i < parameters.size(); ++i)
    {
        if (! matches (parameters[i]))
        {
            lastMismatchingParameter = i;
            return false;
        }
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
} // namespace cmn
