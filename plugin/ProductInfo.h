#pragma once

/** The deliverables' identity: one place for the names, codes and version that hosts, files and folders see. */
namespace orvix::product
{
constexpr const char* title = "KV Orvix";
constexpr const char* maker = "Korvane";
constexpr const char* version = "2.3.0";
constexpr int versionCode = 0x020300;
constexpr const char* manufacturerCode = "Vadq";
constexpr const char* pluginCode = "Xovr";
constexpr const char* vst3Category = "Fx|Dynamics";
constexpr const char* presetFileExtension = ".kvox_preset";
} // namespace orvix::product
