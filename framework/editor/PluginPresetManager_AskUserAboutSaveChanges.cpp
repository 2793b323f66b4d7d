#include "PluginPresetManager_AskUserAboutSaveChanges.h"

#include "FullClientDialog.h"
#include "PluginLookAndFeel.h"

#include <utility>

namespace cmn
{
namespace
{
/** After Save As from the question: switches to the preset the user chose, once the new preset is saved. */
class AfterSaveCallback : public juce::ModalComponentManager::Callback
{
public:
    AfterSaveCallback (PluginPresetManager& presetManager, const juce::String& uid)
        : manager (&presetManager),
          targetUid (uid)
    {
    }

    void modalStateFinished (int result) override
    {
        // Nothing saved: staying on the edited preset is the only way to keep the edits.
        if (result <= 0 || manager == nullptr)
            return;

        // Item ids changed with the rebuild after the save, so the target is found again by its uid.
        PresetInfo info;
        auto* combo = manager->getPresetCombo();
        if (combo == nullptr || ! manager->findPresetByUid (targetUid, info))
            return;
        combo->selectPresetId (info.itemId, true);
    }

private:
    juce::WeakReference<PluginPresetManager> manager;
    juce::String targetUid;
};

/** The item id the chosen preset has now, 0 when it is gone. Item ids change when the list is rebuilt
    while the question is open (a preset dropped onto the editor, say), so the entry is found again by its
    file, or by its uid for the entry that has none. */
int findTargetAgain (PluginPresetManager& manager, const PresetInfo& target, int itemId)
{
    if (itemId <= 0)
        return itemId;

    PresetInfo now;
    if (manager.findPresetById (itemId, now) && now.uid == target.uid && now.presetFile == target.presetFile)
        return itemId;
    const bool found = target.presetFile != juce::File() ? manager.findPresetByFile (target.presetFile, now)
                                                         : manager.findPresetByUid (target.uid, now);
    return found ? now.itemId : 0;
}
} // namespace

PluginPresetManager::AskUserAboutSaveChanges::AskUserAboutSaveChanges (PluginPresetManager& presetManager, int itemId, bool saveAsNewPreset)
    : manager (&presetManager),
      presetCombo (presetManager.getPresetCombo()),
      targetItemId (itemId),
      asNewPreset (saveAsNewPreset)
{
    if (targetItemId > 0)
        presetManager.findPresetById (targetItemId, target);

    yesButton.onClick = [this] { yes(); };
    noButton.onClick = [this] { no(); };
    cancelButton.onClick = [this] { FullClientDialog::closeAsync (FullClientDialog::findEnclosingDialog (this)); };
    addAndMakeVisible (yesButton);
    addAndMakeVisible (noButton);
    addAndMakeVisible (cancelButton);

    setSize (600, 180);
}

PluginPresetManager::AskUserAboutSaveChanges::~AskUserAboutSaveChanges() = default;

juce::String PluginPresetManager::AskUserAboutSaveChanges::getQuestion() const
{
    return asNewPreset ? "Do you want to save changes as a new preset?" : "Do you want to save changes?";
}

void PluginPresetManager::AskUserAboutSaveChanges::yes()
{
    FullClientDialog::closeAsync (FullClientDialog::findEnclosingDialog (this));

    juce::MessageManager::callAsync ([presetManager = manager, combo = presetCombo, itemId = targetItemId, asNew = asNewPreset,
                                      chosen = target] {
        const auto& targetUid = chosen.uid;
        if (presetManager == nullptr || combo == nullptr)
            return;

        if (asNew)
        {
            if (itemId <= 0 || targetUid.isEmpty())
                presetManager->savePresetAs();
            else
                presetManager->savePresetAs (std::make_unique<AfterSaveCallback> (*presetManager, targetUid));
            return;
        }

        // Switching after a failed save would drop the edits that could not be saved.
        if (! presetManager->savePresetReportingFailure())
            return;
        if (const int id = findTargetAgain (*presetManager, chosen, itemId); id > 0)
            combo->selectPresetId (id, true);
    });
}

void PluginPresetManager::AskUserAboutSaveChanges::no()
{
    const int id = manager != nullptr ? findTargetAgain (*manager, target, targetItemId) : 0;
    if (auto* combo = presetCombo.get(); combo != nullptr && id > 0)
    {
        // Reselecting the shown preset must still reload it, so the selection is moved away first.
        if (combo->getSelectedPresetId() == id)
            combo->selectPresetId (-1, false);
        combo->selectPresetId (id, true);
    }
    FullClientDialog::closeAsync (FullClientDialog::findEnclosingDialog (this));
}

//==============================================================================
void PluginPresetManager::AskUserAboutSaveChanges::paint (juce::Graphics& g)
{
    paintQuestion (g, getLocalBounds(), getQuestion(), 1, 0.0f);
}

void PluginPresetManager::AskUserAboutSaveChanges::resized()
{
    layOutButtons (getLocalBounds(), 15, { &yesButton, &noButton, &cancelButton });
}

void PluginPresetManager::AskUserAboutSaveChanges::paintQuestion (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& question,
                                                                  int maximumLines, float minimumHorizontalScale)
{
    auto& lf = *PluginLookAndFeel::getInstance();
    const int width = bounds.getWidth(), height = bounds.getHeight();
    const int w = juce::jmax (0, width - 20);
    const int d = juce::jmax (0, height - juce::jmin (height, 40) - 20);
    const int s = juce::jmin (w, d);

    g.fillAll (lf.backgroundColour);

    const int k = d / 6;
    const juce::Rectangle<float> icon ((float) (10 + k), (float) (10 + k), (float) juce::jmax (0, s - 2 * k), (float) juce::jmax (0, d - 2 * k));
    juce::Path path;
    path.addEllipse (icon);
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (juce::Font (juce::Font::getDefaultSansSerifFontName(), icon.getHeight() * 0.9f, juce::Font::bold), "?",
                          icon.getX(), icon.getY(), icon.getWidth(), icon.getHeight(), juce::Justification::centred, 1);
    glyphs.createPath (path);
    path.setUsingNonZeroWinding (false); // the character is a hole in the disc
    g.setColour (juce::Colour::fromRGBA (0x00, 0xb0, 0xb9, 0x66));
    g.fillPath (path);

    g.setFont (lf.mainFont);
    g.setColour (lf.textColour);
    g.drawFittedText (question, s + 10, 30, juce::jmax (0, w - s), juce::jmax (0, d - 40), juce::Justification::centredLeft, maximumLines,
                      minimumHorizontalScale);
}

void PluginPresetManager::AskUserAboutSaveChanges::layOutButtons (juce::Rectangle<int> bounds, int widthDivisions,
                                                                  std::initializer_list<juce::Button*> buttons)
{
    const int w = juce::jmax (0, bounds.getWidth() - 20);
    const int h = juce::jmax (0, bounds.getHeight() - 20);
    const int c = w / widthDivisions;

    auto row = juce::Rectangle<int> (10, 10, w, h).removeFromBottom (juce::jmin (h, 24));
    row.removeFromLeft (juce::jmin (row.getWidth(), 2 * c));
    bool first = true;
    for (auto* button : buttons)
    {
        if (! std::exchange (first, false))
            row.removeFromLeft (juce::jmin (row.getWidth(), c));
        button->setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), 3 * c)));
    }
}
} // namespace cmn
