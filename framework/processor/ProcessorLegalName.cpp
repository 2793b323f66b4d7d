/*
 * Removes the listed characters, then maps spaces singly, so two give "__".
 */
#include "ProcessorLegalName.h"

namespace cmn
{
juce::String ProcessorLegalName (const juce::String& text)
{
    return text.removeCharacters ("\"#@,;:<>*^|?\\/").replaceCharacter (' ', '_');
}
} // namespace cmn
