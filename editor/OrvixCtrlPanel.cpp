/*
 * Builds the knobs and switches of the panel from a fixed table and greys them out by mode.
 * initialise walks the processor's parameters and hands each ranged one to createControl, which
 * looks up its row, makes the control and files it under the full or the easy mode. The two
 * indicators come last, then updateEnablement sets the first state. Afterwards the parameter watch
 * calls updateEnablement again, and it works only from the raw values of "bypass" and
 * "easy_power", so it can run any number of times.
 */
#include "OrvixCtrlPanel.h"

#include "OrvixEditor.h"

#include <compressor/OrvixParams.h>
#include <framework/editor/ParamRotaryKnob.h>
#include <framework/editor/ImageStrip.h>
#include <framework/editor/ParamSwitch.h>
#include <framework/processor/CommonParameters.h>
#include <framework/processor/PluginProcessor.h>

namespace
{
enum class Kind
{
    knob,
    toggle
};

// Which mode a control needs to be enabled. A control of group none is never touched by
// updateEnablement, so "easy_power" can still be switched whichever mode is in force.
enum class Group
{
    none,
    fullMode,
    easyMode
};

/** One row of the control table: the strip resource, the control's bounds as fractions of the panel and the
    part of one strip frame mapped onto them. */
struct ControlSpec
{
    // Must match the parameter's ID exactly: createControl compares the text, and a row whose ID
    // no parameter has makes no control.
    const char* id;
    Kind kind;
    int resourceId;
    // Fractions of the panel's width and height: on a panel 1000 pixels wide, "threshold" starts
    // near x = 72 and is about 88 wide.
    juce::Rectangle<double> relativeBounds;
    // In pixels of one frame. It may reach outside the frame: the knobs' y of -15 starts 15 pixels
    // above its top edge.
    juce::Rectangle<int> designArea;
    Group group;
};

const ControlSpec controlTable[] = {
    { "threshold", Kind::knob, 6, { 0.0719424, 0.38, 0.08753, 0.457547 }, { 5, -15, 128, 128 }, Group::fullMode },
    { "ratio", Kind::knob, 6, { 0.184652, 0.38, 0.08753, 0.457547 }, { 5, -15, 128, 128 }, Group::fullMode },
    { "attack", Kind::knob, 6, { 0.297362, 0.38, 0.08753, 0.457547 }, { 5, -15, 128, 128 }, Group::fullMode },
    { "release", Kind::knob, 6, { 0.410072, 0.38, 0.08753, 0.457547 }, { 5, -15, 128, 128 }, Group::fullMode },
    { "knee", Kind::knob, 6, { 0.521583, 0.38, 0.08753, 0.457547 }, { 5, -15, 128, 128 }, Group::fullMode },
    { "make_up", Kind::knob, 6, { 0.641487, 0.38, 0.08753, 0.457547 }, { 5, -15, 128, 128 }, Group::fullMode },
    { "auto_makeup", Kind::toggle, 4, { 0.718225, 0.273585, 0.0323741, 0.169811 }, { 0, 0, 60, 80 }, Group::fullMode },
    { "easy_power", Kind::toggle, 4, { 0.781775, 0.29717, 0.0455635, 0.216981 }, { 0, 0, 60, 80 }, Group::none },
    { "easy_sens", Kind::knob, 7, { 0.838129, 0.448113, 0.0719424, 0.448113 }, { 3, -15, 125, 125 }, Group::easyMode },
    { "easy_vocal", Kind::toggle, 13, { 0.936451, 0.523585, 0.028777, 0.207547 }, { 0, 0, 33, 60 }, Group::none },
};

// The indicators stand outside the table because they have no parameter. Only the strip and the
// two rectangles of these specs are used; kind and group are just filled in.
const ControlSpec modeIndicatorSpec { "", Kind::knob, 12, { 0.684652, 0.0849057, 0.0323741, 0.20283 }, { 0, 0, 65, 100 }, Group::none };
const ControlSpec easyIndicatorSpec { "", Kind::knob, 3, { 0.943645, 0.283019, 0.0371703, 0.141509 }, { 0, 0, 54, 54 }, Group::none };

// Makes a new strip object at each call, so the six knobs that share resource 6 still have one
// each.
cmn::ControlImageStrip* makeSkin (const ControlSpec& spec)
{
    return new cmn::ControlImageStrip (spec.resourceId, spec.relativeBounds, spec.designArea);
}

/** Mode-indicator frames. */
constexpr int bypassedFrame = 0, fullModeFrame = 1, easyModeFrame = 2;
} // namespace

OrvixCtrlPanel::OrvixCtrlPanel (OrvixEditor& owner)
    : cmn::PluginControlPanel (owner, backgroundScale)
{
    auto& params = owner.getProcessor().params;
    for (const auto* id : { cmn::CommonParameterIds::bypass, OrvixParamIds::easyPower, OrvixParamIds::autoMakeUp })
        watch.add (params, id);
}

// The arrays and pointers here do not own the controls; clearing them deletes nothing and only
// drops references before the base class is destroyed.
OrvixCtrlPanel::~OrvixCtrlPanel()
{
    fullModeControls.clear();
    easyModeControls.clear();
    makeUpControl = nullptr;
    modeIndicator = easyModeIndicator = nullptr;
}

// Gives the two indicators' strips, then one entry per table row: 12 entries with repeats, since
// resource 6 occurs six times and resource 4 twice.
std::vector<int> OrvixCtrlPanel::getStripResourceIds()
{
    std::vector<int> stripIds { modeIndicatorSpec.resourceId, easyIndicatorSpec.resourceId };
    for (const auto& spec : controlTable)
        stripIds.push_back (spec.resourceId);
    return stripIds;
}

bool OrvixCtrlPanel::initialise()
{
    // Nothing to do when the editor started them already (see OrvixProcessor::createEditor).
    cmn::ImageStrip::decodeAhead (getStripResourceIds());

    // Parameters that are not ranged have no ID to look up here and are passed over.
    for (auto* parameter : editor->getProcessor().getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            createControl (ranged->getParameterID(), *ranged);

    auto* processor = &editor->getProcessor();
    modeIndicator = new cmn::ParamControlStatic (processor, makeSkin (modeIndicatorSpec));
    addControl (modeIndicator);
    easyModeIndicator = new cmn::ParamControlStatic (processor, makeSkin (easyIndicatorSpec));
    addControl (easyModeIndicator);

    // The watch reports changes only, so the state the session opens with has to be applied once
    // by hand, after the controls and indicators exist.
    updateEnablement();
    resized();
    return true;
}

void OrvixCtrlPanel::createControl (const juce::String& id, juce::RangedAudioParameter& parameter)
{
    const auto* spec = std::find_if (std::begin (controlTable), std::end (controlTable), [&] (const ControlSpec& s) { return id == s.id; });
    if (spec == std::end (controlTable))
        return;

    auto* processor = &editor->getProcessor();
    cmn::ParamControlBase* control = nullptr;
    if (spec->kind == Kind::knob)
    {
        auto* knob = new cmn::ParamRotaryKnob (processor, parameter, makeSkin (*spec));
        knob->setValueTextColour (juce::Colour (knobTextColour));
        knob->getSlider().lookAndFeelChanged();
        knob->setValueTextHeight (knobTextHeight);
        knob->getSlider().lookAndFeelChanged();
        control = knob;
    }
    else
    {
        auto* toggle = new cmn::ParamSwitch (processor, parameter, makeSkin (*spec));
        if (id == "auto_makeup")
            toggle->setTooltip ("Auto MakeUp");
        control = toggle;
    }
    addControl (control);

    // A control in neither array keeps its enabled state through mode and bypass changes.
    if (spec->group == Group::fullMode)
        fullModeControls.add (control);
    else if (spec->group == Group::easyMode)
        easyModeControls.add (control);
    if (id == "make_up")
        makeUpControl = control;
}

// Searches the controls in turn and tries both types that carry a parameter ID; the indicators
// match neither cast and are skipped.
cmn::ParamControlBase* OrvixCtrlPanel::findControl (const juce::String& parameterId) const
{
    for (auto* control : controls)
    {
        if (auto* knob = dynamic_cast<cmn::ParamRotaryKnob*> (control); knob != nullptr && knob->getParameterId() == parameterId)
            return knob;
        if (auto* toggle = dynamic_cast<cmn::ParamSwitch*> (control); toggle != nullptr && toggle->getParameterId() == parameterId)
            return toggle;
    }
    return nullptr;
}

// An unknown ID reads as 0, which updateEnablement takes as "not bypassed" or "easy mode off".
float OrvixCtrlPanel::getPlainValue (const char* parameterId) const
{
    const auto* value = editor->getProcessor().params.getRawParameterValue (parameterId);
    return value != nullptr ? value->load() : 0.0f;
}

// Bypass wins over the mode. With bypass on, the mode indicator shows frame 0 and both groups are
// disabled; with bypass off and "easy_power" at 1, it shows frame 2, the easy indicator frame 1,
// and only the easy group is enabled. The null checks and empty arrays let it run before
// initialise.
void OrvixCtrlPanel::updateEnablement()
{
    const bool bypassOff = juce::approximatelyEqual (getPlainValue (cmn::CommonParameterIds::bypass), 0.0f);
    const bool easyOn = juce::approximatelyEqual (getPlainValue (OrvixParamIds::easyPower), 1.0f);

    if (modeIndicator != nullptr)
        modeIndicator->setFrameIndex (! bypassOff ? bypassedFrame : easyOn ? easyModeFrame
                                                                           : fullModeFrame);
    if (easyModeIndicator != nullptr)
        easyModeIndicator->setFrameIndex (bypassOff && easyOn ? 1 : 0);

    for (auto* control : fullModeControls)
        control->setEnabled (bypassOff && ! easyOn);
    if (makeUpControl != nullptr)
        makeUpControl->setEnabled (bypassOff && ! easyOn);
    for (auto* control : easyModeControls)
        control->setEnabled (bypassOff && easyOn);
}

void OrvixCtrlPanel::paint (juce::Graphics& g)
{
    cmn::PluginControlPanel::paint (g);
    // Drawn after the base class so that it lies on top, 2 pixels from the top and right edges: on
    // a panel 1000 wide it covers x 958 to 998.
    if (seasonalOverlay != nullptr)
        seasonalOverlay->drawWithin (g, juce::Rectangle<int> (getWidth() - 42, 2, 40, 40).toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}
