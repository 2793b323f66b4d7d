#include "PanelTestSupport.h"
#include "support/EditorFixture.h"
#include "support/MessagePump.h"

#include <compressor/OrvixProcessor.h>
#include <framework/editor/LevelFader.h>
#include <editor/AdvParamsPanel.h>
#include <editor/MeterEditor.h>
#include <editor/OrvixControlPanelFrame.h>
#include <editor/OrvixEditor.h>
#include <editor/OrvixPanel.h>
#include <editor/SideChainPanel.h>

#include <gtest/gtest.h>

#include <algorithm>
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
