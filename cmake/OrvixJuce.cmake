# JUCE's module targets are INTERFACE libraries that would compile their sources into every
# consumer. We compile them once into orvix_juce and hand its include paths and definitions on.
find_package (JUCE CONFIG REQUIRED)

# Writes a copy of a JUCE source with one piece of its text replaced. Configuration stops, naming what to
# check, when the text is not there exactly once (another JUCE). The copy is written through a file that
# replaces it only when its text changed, so reconfiguring rebuilds nothing.
function (orvix_patch_juce_file source destination old_text new_text what_to_check)
    file (READ "${source}" text)
    string (FIND "${text}" "${old_text}" position)
    string (FIND "${text}" "${old_text}" last_position REVERSE)
    if (position EQUAL -1 OR NOT position EQUAL last_position)
        message (FATAL_ERROR "A fix of JUCE does not apply: \"${old_text}\" is not in ${source} exactly once. "
                             "Check whether this JUCE still ${what_to_check} and update the fix.")
    endif()
    string (REPLACE "${old_text}" "${new_text}" text "${text}")
    file (WRITE "${destination}.new" "${text}")
    configure_file ("${destination}.new" "${destination}" COPYONLY)
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
endfunction()

# Patched copies of JUCE sources go here; the plug-in's own fixes of its wrapper (plugin/) too.
set (patched_juce_dir "${PROJECT_BINARY_DIR}/patched-juce")

# Compiles a JUCE module from a copy of it in which the given sources are patched, each by
# orvix_patch_juce_module_file. The module's sources include their neighbours by relative paths, so the whole
# module is copied; the patched sources are left out of the copy, so that configuring again neither puts the
# originals back nor rebuilds the module.
function (orvix_copy_juce_module module)
    set (leave_out)
    foreach (source IN LISTS ARGN)
        list (APPEND leave_out PATTERN "${source}" EXCLUDE)
    endforeach()
    file (COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${patched_juce_dir}" ${leave_out})
    get_target_property (sources ${module} INTERFACE_SOURCES)
    string (REPLACE "${JUCE_MODULES_DIR}/${module}/" "${patched_juce_dir}/${module}/" sources "${sources}")
    set_target_properties (${module} PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()

function (orvix_patch_juce_module_file module source old_text new_text what_to_check)
    orvix_patch_juce_file ("${JUCE_MODULES_DIR}/${module}/${source}" "${patched_juce_dir}/${module}/${source}"
                           "${old_text}" "${new_text}" "${what_to_check}")
endfunction()

orvix_copy_juce_module (juce_core "text/juce_String.cpp")

# JUCE 7.0.5 writes every double (juce::String (double), hence XML attributes, var and JSON) through an
# std::ostream that takes the program's global C++ locale (its buffer's imbue call sets nothing). A host,
# or another plug-in in the host's process, that sets a global locale with a decimal comma then has the
# plug-in's state, presets and A/B snapshots written as "0,25" or "1.345,0", read back as 0 and 1.345:
# a project reopened with every control at its minimum. The stream is given the "C" locale.
orvix_patch_juce_module_file (juce_core "text/juce_String.cpp"
                              "std::ostream o (this);\n" "std::ostream o (this);\n                o.imbue (std::locale::classic());\n"
                              "writes doubles through a stream that takes the global locale")

orvix_copy_juce_module (juce_gui_basics "windows/juce_ComponentPeer.cpp" "native/x11/juce_linux_XWindowSystem.cpp")

# After a drop that no component took (a file that is not a preset), JUCE 7.0.5 keeps remembering the
# component under the mouse, and the next drag over that same component never asks it again: a preset
# dropped where a wrong file was dropped before is silently ignored. The drop forgets that component.
orvix_patch_juce_module_file (juce_gui_basics "windows/juce_ComponentPeer.cpp"
                              "    handleDragMove (info);\n\n    if (WeakReference<Component> targetComp = dragAndDropTargetComponent)"
                              "    handleDragMove (info);\n    lastDragAndDropCompUnderMouse = nullptr;\n\n    if (WeakReference<Component> targetComp = dragAndDropTargetComponent)"
                              "remembers the component under the mouse after a drop nobody took")

# Every window JUCE 7.0.5 makes gets an X colour map of its own, which it never frees: one more in the
# display server at each opening of the editor, for as long as the host keeps the plug-in loaded (about
# 25 KB each). The window's colour map now goes with the window.
orvix_patch_juce_module_file (juce_gui_basics "native/x11/juce_linux_XWindowSystem.cpp"
                              "    peer->clearWindowAssociation();\n\n    X11Symbols::getInstance()->xDestroyWindow (display, windowH);\n"
                              "    peer->clearWindowAssociation();\n\n    XWindowAttributes attributes {};\n    const auto colourMap = X11Symbols::getInstance()->xGetWindowAttributes (display, windowH, &attributes) != 0 ? attributes.colormap : None;\n\n    X11Symbols::getInstance()->xDestroyWindow (display, windowH);\n\n    if (colourMap != None)\n        X11Symbols::getInstance()->xFreeColormap (display, colourMap);\n"
                              "leaves the colour map it made for each window behind")

add_library (orvix_juce STATIC)

target_link_libraries (orvix_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_gui_extra
        juce::juce_opengl
        juce::juce_cryptography
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PUBLIC
        juce::juce_recommended_config_flags)

target_compile_definitions (orvix_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_JACK=1
        JUCE_ALSA=1
        JUCE_JACK_CLIENT_NAME="KV Orvix"
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# JUCE's core sets the process's soft and hard limits of open files to 8192 when its library loads. In a host
# those are the host's own limits, and a hard limit once lowered can never be raised again. With 0 JUCE only
# tries for no limit at all, which the system refuses, and leaves the limits as they were.
set_source_files_properties ("${patched_juce_dir}/juce_core/juce_core.cpp"
    TARGET_DIRECTORY orvix_juce PROPERTIES COMPILE_DEFINITIONS JUCE_PREFERRED_MAX_FILE_HANDLES=0)

# Re-export what the modules need so that our code sees exactly the configuration JUCE was built with.
target_include_directories (orvix_juce INTERFACE $<TARGET_PROPERTY:orvix_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions (orvix_juce INTERFACE $<TARGET_PROPERTY:orvix_juce,COMPILE_DEFINITIONS>)
target_link_libraries (orvix_juce INTERFACE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

find_package (PkgConfig REQUIRED)
pkg_check_modules (ORVIX_JUCE_SYSLIBS REQUIRED IMPORTED_TARGET libcurl alsa jack freetype2 fontconfig gl)
target_link_libraries (orvix_juce PUBLIC PkgConfig::ORVIX_JUCE_SYSLIBS ${CMAKE_DL_LIBS} pthread)

# JUCE's own headers trip GCC 12's newer warnings; they are not ours to fix.
target_compile_options (orvix_juce PRIVATE -w)

# JUCE 7.0.5's GIF reader indexes its code table at -2 while it decodes the built-in dragging-hand cursor
# (memory inside the reader object, so address checks stay quiet). Only the array-index check is left out,
# and only for the graphics module, so that showing that cursor does not end a sanitized test run.
if (ORVIX_SANITIZE STREQUAL "address")
    set_source_files_properties ("${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp"
        TARGET_DIRECTORY orvix_juce PROPERTIES COMPILE_OPTIONS -fno-sanitize=bounds)
endif()
