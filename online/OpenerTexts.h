#pragma once

/** What the editor says when the desktop's opener ("xdg-open") cannot show a folder or a web page. */
namespace cmn::openerTexts
{
constexpr const char* presetFolderTitle = "Preset folder";
constexpr const char* presetFolderNotShown = "The preset folder could not be shown: no program to open folders was found (\"xdg-open\", from the xdg-utils package). The folder is:\n";
constexpr const char* onlineHelpTitle = "Online help";
constexpr const char* onlineHelpNotShown = "The online help could not be opened: no web browser could be started (\"xdg-open\", from the xdg-utils package). The address is:\n";
} // namespace cmn::openerTexts
