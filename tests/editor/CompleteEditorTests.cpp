#include "PanelTestSupport.h"
#include "support/EditorFixture.h"
#include "support/MessagePump.h"

#include <compressor/OrvixProcessor.h>
#include <framework/editor/FullClientDialog.h>
#include <framework/editor/LevelFader.h>
#include <editor/AdvParamsPanel.h>
#include <editor/MeterEditor.h>
#include <editor/OrvixControlPanelFrame.h>
#include <editor/OrvixEditor.h>
#include <editor/OrvixPanel.h>
#include <editor/SideChainPanel.h>
#include <framework/processor/PluginPresetManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <typeinfo>
#include <vector>

using namespace orvix::test;

namespace
{
/** The compressor's editor in a window, as a host shows it, with its frame, toggles and panels. */
struct OpenEditor
{
    explicit OpenEditor (OrvixProcessor& p)
        : window (p)
    {
        editor = dynamic_cast<OrvixEditor*> (window.getEditor());
        if (editor == nullptr)
            return;
        frame = dynamic_cast<OrvixControlPanelFrame*> (editor->getControlPanelFrame());
        panel = editor->getOrvixPanel();
    }

    OrvixControlPanelFrame::ShowSwitchBtn& toggle (int viewId) { return *frame->getToggle (viewId); }

    /** Clicks a toggle as the pointer would: nothing happens when it is disabled. */
    void click (int viewId)
    {
        auto& t = toggle (viewId);
        if (t.isEnabled())
            t.triggerClick();
        pumpFor (20);
    }

    EditorWindow window;
    OrvixEditor* editor = nullptr;
    OrvixControlPanelFrame* frame = nullptr;
    OrvixPanel* panel = nullptr;
};
} // namespace

TEST (CompleteEditor, TogglesStartFromTheStoredViewsAndSwitchThem)
{
    OrvixProcessor processor;
    processor.shownPlots = 5;
    OpenEditor e (processor);
    ASSERT_NE (e.editor, nullptr);
    ASSERT_NE (e.frame, nullptr);
    ASSERT_NE (e.panel, nullptr);
    EXPECT_TRUE (e.toggle (1).getToggleState());
    EXPECT_FALSE (e.toggle (2).getToggleState());
    EXPECT_TRUE (e.toggle (4).getToggleState());
    EXPECT_FALSE (e.toggle (8).getToggleState());
    EXPECT_FALSE (e.panel->getKneePanel()->isVisible());

    e.click (1);
    e.click (4);
    e.click (2);
    e.click (8); // Output and Knee
    EXPECT_EQ (processor.shownPlots.load(), 10);
    EXPECT_TRUE (e.panel->getKneePanel()->isVisible());
    EXPECT_EQ (e.panel->getKneePanel()->getHeight(), 36);

    e.click (8); // Knee off with Output on
    EXPECT_EQ (processor.shownPlots.load(), 2);
    EXPECT_FALSE (e.panel->getKneePanel()->isVisible());
}

TEST (CompleteEditor, OpenedInEasyModeTheKneeToggleIsDisabledUntilEasyModeEnds)
{
    OrvixProcessor processor;
    setPlain (processor, "easy_power", 1.0f);
    OpenEditor e (processor);
    ASSERT_NE (e.frame, nullptr);
    EXPECT_FALSE (e.toggle (8).isEnabled());
    EXPECT_FALSE (e.panel->getKneePanel()->isVisible());

    e.click (8);
    EXPECT_TRUE (e.toggle (8).getToggleState()); // never-set views show all four
    EXPECT_EQ (processor.shownPlots.load(), 15);

    setPlain (processor, "easy_power", 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return e.toggle (8).isEnabled(); }));
    EXPECT_TRUE (e.panel->getKneePanel()->isVisible());

    setPlain (processor, "easy_power", 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return ! e.toggle (8).isEnabled(); }));
    EXPECT_FALSE (e.panel->getKneePanel()->isVisible());
}

namespace
{
template <typename Type>
void findAll (juce::Component& parent, std::vector<Type*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* c = dynamic_cast<Type*> (child))
            found.push_back (c);
        findAll (*child, found);
    }
}
} // namespace

TEST (CompleteEditor, SideChainMetersFollowTheAudioAndPollSlowerWhileItIsStopped)
{
    OrvixProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    OpenEditor e (processor);
    ASSERT_NE (e.panel, nullptr);
    auto* sideChain = e.panel->getSideChainPanel();
    ASSERT_NE (sideChain, nullptr);
    setPlain (processor, "threshold", -40.0f);

    auto audio = std::make_unique<AudioFeeder> (processor, 48000.0, 512, -6.0f);
    const auto& pre = *sideChain->getSlot (SideChainPanel::preEqSlot).meter;
    const auto& post = *sideChain->getSlot (SideChainPanel::postEqSlot).meter;
    const auto& gr = *sideChain->getSlot (SideChainPanel::grSlot).meter;
    // The meters read their sources once the editor is on screen, after the window's first frames: under the
    // thread sanitizer, with a test program on every core, those alone took up to 7 s. A watchdog only.
    constexpr int watchdogMs = 30000;
    EXPECT_TRUE (pumpUntil ([&] { return pre.getNumBars() == 2 && pre.getReadoutDb() > -40.0f; }, watchdogMs)) << pre.getReadoutDb();
    EXPECT_TRUE (pumpUntil ([&] { return post.getNumBars() == 2 && post.getReadoutDb() > -40.0f; }, watchdogMs)) << post.getReadoutDb();
    EXPECT_TRUE (pumpUntil ([&] { return gr.getNumBars() == 2 && gr.getReadoutDb() < -1.0f; }, watchdogMs)) << gr.getReadoutDb();

    // Audio stops: once the meters have fallen and nothing else moves, the editor's tick slows and every
    // meter's and fader's poll with it. Audio that starts again shows and brings back their full rates.
    std::vector<mtr::MeterEditor*> meters;
    std::vector<cmn::LevelFader*> faders;
    findAll (*e.editor, meters);
    findAll (*e.editor, faders);
    ASSERT_EQ (meters.size(), 3u);
    ASSERT_FALSE (faders.empty());
    const auto pollsAt = [&] (int meterMs, int faderMs) {
        return std::all_of (meters.begin(), meters.end(), [=] (auto* m) { return m->getPollIntervalMs() == meterMs; })
            && std::all_of (faders.begin(), faders.end(), [=] (auto* f) { return f->getPollIntervalMs() == faderMs; });
    };
    EXPECT_TRUE (pollsAt (mtr::MeterEditor::updateIntervalMs, cmn::LevelFader::updateIntervalMs));
    audio = nullptr;
    auto* manager = e.editor->getRenderManager();
    ASSERT_TRUE (pumpUntil ([&] { return manager->getTickIntervalMs() == 1000 / juce::Render3DManager::idleTicksPerSecond; }, watchdogMs));
    EXPECT_TRUE (pollsAt (mtr::MeterEditor::idleUpdateIntervalMs, cmn::LevelFader::idleUpdateIntervalMs));

    audio = std::make_unique<AudioFeeder> (processor, 48000.0, 512, -6.0f);
    EXPECT_TRUE (pumpUntil ([&] { return gr.getReadoutDb() < -1.0f; }, watchdogMs)) << gr.getReadoutDb();
    EXPECT_TRUE (pumpUntil ([&] { return pollsAt (mtr::MeterEditor::updateIntervalMs, cmn::LevelFader::updateIntervalMs); }, watchdogMs));
    EXPECT_EQ (manager->getTickIntervalMs(), 1000 / juce::Render3DManager::framesPerSecond);
}

namespace
{
/** Runs step while the window has the display's input focus. JUCE gives its focus only then, and the other
    test programs on the display may take it at any moment: the step runs again when that happened meanwhile. */
bool withFocusOf (juce::ComponentPeer& peer, const std::function<void()>& step)
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        peer.grabFocus();
        if (! pumpUntil ([&] { return peer.isFocused(); }, 1000))
            continue;
        pumpFor (20);
        step();
        if (peer.isFocused())
            return true;
    }
    return false;
}

/** A point of the component where the component itself, not one of its children, takes the click. */
std::optional<juce::Point<int>> bareSpotIn (juce::Component& c)
{
    for (int y = c.getHeight() / 2; y < c.getHeight(); y += 3)
        for (int x = 2; x < c.getWidth(); x += 3)
            if (c.getComponentAt (x, y) == &c)
                return juce::Point<int> { x, y };
    return std::nullopt;
}
} // namespace

TEST (CompleteEditor, KeysAfterAClickAnywhereGoToTheEditorNotToAControl)
{
    // JUCE hands the focus of a click on a component that takes no keys to the first control near it that
    // does, and a clicked button keeps it; a focused button takes Return, a focused list the arrow keys. So
    // a click on the plot, then Return (a host's play key), switched the side chain to "Ext", and Return
    // after a click on the next-preset arrow loaded the preset after that.
    OrvixProcessor processor;
    OpenEditor e (processor);
    ASSERT_NE (e.panel, nullptr);
    auto& window = e.window.getWindow();
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    auto* sideChain = e.panel->getSideChainPanel();
    ASSERT_NE (sideChain, nullptr);
    auto& controls = sideChain->getControlsPanel();

    auto time = juce::Time::currentTimeMillis();
    auto clickOn = [&] (juce::Component& c, juce::Point<int> local) {
        const auto at = window.getLocalPoint (&c, local).toFloat();
        for (int mods : { (int) juce::ModifierKeys::leftButtonModifier, 0 })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (mods),
                                    juce::MouseInputSource::defaultPressure, 0.0f, time += 20);
    };
    auto values = [&] {
        std::vector<float> v;
        for (auto* p : processor.getParameters())
            v.push_back (p->getValue());
        return v;
    };
    auto pressKeys = [&] {
        for (auto key : { juce::KeyPress::returnKey, juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey })
            peer->handleKeyPress (juce::KeyPress (key));
    };
    auto describe = [] (juce::Component* c) {
        return c == nullptr ? juce::String ("nothing") : c->getName() + " (" + typeid (*c).name() + ")";
    };
    auto withWindowFocus = [peer] (const std::function<void()>& step) { return withFocusOf (*peer, step); };

    struct Place
    {
        const char* what;
        juce::Component* component;
        std::optional<juce::Point<int>> spot;
    };
    std::vector<Place> places {
        { "the plot", e.panel, juce::Point<int> { e.panel->getWidth() / 10, e.panel->getHeight() / 4 } },
        { "the side chain's controls", &controls, bareSpotIn (controls) },
        { "the status bar", e.editor->getStatusBar(), bareSpotIn (*e.editor->getStatusBar()) },
        { "the control panel", e.editor->getControlPanel(), bareSpotIn (*e.editor->getControlPanel()) },
        { "the Int / Ext switch", controls.getInputSwitch(), juce::Point<int> { controls.getInputSwitch()->getWidth() * 3 / 4, 5 } },
        { "the processing list", &controls.getProcessingCombo(), std::nullopt },
        { "the next-preset button", &e.editor->getToolbar()->getNextPresetButton(),
          e.editor->getToolbar()->getNextPresetButton().getLocalBounds().getCentre() },
        // What the control panel's frame does a second after it opens.
        { "the control panel taking the focus", nullptr, std::nullopt },
        // Last: its first button, which took Return, opened the menu's drawer over the rest.
        { "the toolbar", e.editor->getToolbar(), bareSpotIn (*e.editor->getToolbar()) },
    };
    for (auto& place : places)
    {
        SCOPED_TRACE (place.what);
        ASSERT_TRUE (place.component == nullptr || place.spot.has_value() || place.component == &controls.getProcessingCombo());
        juce::Component* focused = nullptr;
        std::vector<float> before, after;
        ASSERT_TRUE (withWindowFocus ([&] {
            if (place.component == &e.editor->getToolbar()->getNextPresetButton())
                e.editor->getPresetManager()->loadPreset (1); // "default" as it was: no question about changes
            if (place.component == nullptr)
                e.editor->getControlPanel()->grabKeyboardFocus();
            else if (place.spot.has_value())
                clickOn (*place.component, *place.spot);
            else
                clickOn (*place.component, place.component->getLocalBounds().getCentre()); // opens its menu
            juce::PopupMenu::dismissAllActiveMenus();
            focused = juce::Component::getCurrentlyFocusedComponent();
            before = values();
            pressKeys();
            after = values();
        }));

        // The keys go to the editor (Ctrl+Up and Ctrl+Down fold the control panel); it passes the others on.
        EXPECT_EQ (focused, e.editor) << describe (focused);
        EXPECT_EQ (after, before);
    }

    // The menu's drawer keeps the keys while it shows, so that Escape closes it.
    auto& drawer = e.editor->getMainMenuPanel();
    bool drawerHadTheKeys = false;
    ASSERT_TRUE (withWindowFocus ([&] {
        drawer.showOrHide (true);
        drawerHadTheKeys = drawer.hasKeyboardFocus (true);
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    }));
    EXPECT_TRUE (drawerHadTheKeys);
    EXPECT_TRUE (pumpUntil ([&] { return ! drawer.isPanelShowing(); }));
}

TEST (CompleteEditor, ADialogKeepsTheKeysWhileItShows)
{
    // The About box has nothing to take the keys, so they went on to the editor behind it: Escape left it
    // open and Ctrl+Up folded the control panel under it. Save As's name field kept Escape for itself. And
    // focus given back to the editor while a dialog showed stayed with the editor.
    OrvixProcessor processor;
    OpenEditor e (processor);
    ASSERT_NE (e.editor, nullptr);
    auto* peer = e.window.getWindow().getPeer();
    ASSERT_NE (peer, nullptr);
    auto* frame = dynamic_cast<cmn::PluginEditor::CollapsibleFrame*> (e.editor->getControlPanelFrame());
    ASSERT_NE (frame, nullptr);
    ASSERT_FALSE (frame->isCollapsed());

    auto openDialog = [&] () -> cmn::FullClientDialog* {
        for (auto* child : e.editor->getChildren())
            if (auto* dialog = dynamic_cast<cmn::FullClientDialog*> (child); dialog != nullptr && dialog->isVisible())
                return dialog;
        return nullptr;
    };
    const std::pair<const char*, std::function<void()>> dialogs[] = {
        { "About", [&] {
             for (auto& item : e.editor->getMainMenuItems())
                 if (item.name == "About...")
                     item.action();
         } },
        { "Save Preset As", [&] { e.editor->getPresetManager()->savePresetAs(); } },
    };
    for (const auto& [title, show] : dialogs)
    {
        SCOPED_TRACE (title);
        ASSERT_TRUE (withFocusOf (*peer, [&] {
            // The step runs again when another program took the display's focus meanwhile: one dialog only.
            if (openDialog() == nullptr)
                show();
            ASSERT_TRUE (pumpUntil ([&] { return openDialog() != nullptr; }));
            // As JUCE does when the window is activated again (a dialog may have come up while it was in the
            // background): the focus goes back to the component that had it last.
            e.editor->grabKeyboardFocus();
            EXPECT_EQ (openDialog()->getName(), title);
            peer->handleKeyPress (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0));
            pumpFor (20);
            EXPECT_FALSE (frame->isCollapsed());
            peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        }));
        EXPECT_TRUE (pumpUntil ([&] { return openDialog() == nullptr; }));
    }

    // Closed, the dialog hands the keys back to the editor, whose own keys work as before.
    juce::Component* focused = nullptr;
    ASSERT_TRUE (withFocusOf (*peer, [&] {
        focused = juce::Component::getCurrentlyFocusedComponent();
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0));
    }));
    EXPECT_EQ (focused, e.editor);
    EXPECT_TRUE (frame->isCollapsed());
}

TEST (CompleteEditor, TheOpenMenuKeepsEscapeWhenTheEditorTakesTheFocus)
{
    // A drag of the editor's corner grip gives the focus to the editor (the grip takes none), and Escape then
    // no longer closed the menu.
    OrvixProcessor processor;
    OpenEditor e (processor);
    ASSERT_NE (e.editor, nullptr);
    auto* peer = e.window.getWindow().getPeer();
    ASSERT_NE (peer, nullptr);
    auto& menu = e.editor->getMainMenuPanel();

    ASSERT_TRUE (withFocusOf (*peer, [&] {
        if (! menu.isPanelShowing())
            menu.showOrHide (true);
        ASSERT_TRUE (pumpUntil ([&] { return menu.isPanelShowing() && ! juce::Desktop::getInstance().getAnimator().isAnimating (&menu); }));
        e.editor->grabKeyboardFocus();
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    }));
    EXPECT_TRUE (pumpUntil ([&] { return ! menu.isPanelShowing(); }));
}
