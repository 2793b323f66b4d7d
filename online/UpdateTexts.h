#pragma once

#include <juce_core/juce_core.h>

/** The texts of the update check; "_APP_" and "_VER_" stand for the product title. */
namespace cmn::updateTexts
{
constexpr const char* messageTitle = "Latest Version Checker";
constexpr const char* newVersionTitle = "A new version of '_VER_' is available";
constexpr const char* newVersionQuestion = "A new version of '_VER_' is available - would you like to download it?";
constexpr const char* releaseNotesHeading = "Release Notes:";
constexpr const char* upToDate = "The current version of \"_APP_\" is up to date.";
constexpr const char* checkFailed = "The update check for \"_APP_\" found no usable answer on the web site. Please try again later.";
constexpr const char* noInternet = "No internet sites seem to be accessible from your computer. Before trying again, please check that your network is working correctly, and make sure that any firewall/security software installed on your machine isn't blocking your web connection.";

/** The text with both placeholders replaced by the product title. */
inline juce::String withProductTitle (const char* text, const juce::String& productTitle)
{
    return juce::String (text).replace ("_APP_", productTitle).replace ("_VER_", productTitle);
}
} // namespace cmn::updateTexts
