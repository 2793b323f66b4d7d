#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <system_error>

namespace orvix_bench
{
/** Points HOME and XDG_CONFIG_HOME at a new folder of the temporary folder, so that the processor's preset
    folder and settings never touch the real home, and removes the folder with everything in it when the
    program ends: a benchmark is run again and again (CI runs each once per pass), and every run used to
    leave its folder of factory presets behind. Call before JUCE starts; calls after the first (one program
    holds several benchmarks, each setting itself up) keep the first folder. */
inline void useThrowAwayHome()
{
    static char path[4096] {};
    if (path[0] != 0)
        return;
    std::error_code error;
    const auto pattern = (std::filesystem::temp_directory_path (error) / "orvix-bench-XXXXXX").string();
    if (error || pattern.size() >= sizeof (path))
        return;
    pattern.copy (path, pattern.size());
    if (mkdtemp (path) == nullptr)
    {
        path[0] = 0;
        return;
    }
    setenv ("HOME", path, 1);
    setenv ("XDG_CONFIG_HOME", path, 1);
    // Registered before JUCE starts, so it runs after every static object that JUCE makes later is gone.
    std::atexit ([] {
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    });
}
} // namespace orvix_bench
