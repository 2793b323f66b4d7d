# Helpers shared by every folder: one static library per subsystem folder, one test executable
# per subsystem, warnings kept at zero in our own code.

# JUCE's recommended warnings (on GCC: -Wpedantic, -Wshadow, -Wsign-conversion, -Wswitch-enum,
# -Woverloaded-virtual, -Wzero-as-null-pointer-constant and more) plus our own. With SOURCES, only those
# files of the target get JUCE's set: a JUCE plug-in target also compiles JUCE's own client units.
function (orvix_warnings target)
    cmake_parse_arguments (ARG "" "" "SOURCES" ${ARGN})
    target_compile_options (${target} PRIVATE -Wall -Wextra -Wno-dangling-pointer)
    if (ARG_SOURCES)
        set_property (SOURCE ${ARG_SOURCES} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
            "$<TARGET_PROPERTY:juce::juce_recommended_warning_flags,INTERFACE_COMPILE_OPTIONS>")
    else()
        target_link_libraries (${target} PRIVATE juce::juce_recommended_warning_flags)
    endif()
endfunction()

# JUCE's module headers are most of what each of our files compiles (80 to 165 thousand lines per
# file). They are precompiled twice: once as our libraries compile (position-independent code) and
# once as our test programs do (position-independent executables), and every target of the kind
# reuses that header.
option (ORVIX_PRECOMPILE_JUCE "Precompile JUCE's module headers for our libraries and tests" ON)
set (ORVIX_JUCE_PCH_HEADERS <juce_audio_processors/juce_audio_processors.h> <juce_dsp/juce_dsp.h>)

if (ORVIX_PRECOMPILE_JUCE AND CMAKE_CXX_COMPILER_LAUNCHER)
    # ccache caches compilations that use a precompiled header only with these sloppiness settings.
    set (CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CMAKE_CXX_COMPILER_LAUNCHER}")
endif()

function (orvix_precompile_juce target)
    if (NOT ORVIX_PRECOMPILE_JUCE)
        return()
    endif()
    get_target_property (type ${target} TYPE)
    if (type STREQUAL "EXECUTABLE")
        set (host orvix_pch_programs)
    else()
        set (host orvix_pch_libraries)
    endif()
    if (NOT TARGET ${host})
        add_library (${host} OBJECT "${PROJECT_SOURCE_DIR}/cmake/PrecompiledJuce.cpp")
        target_link_libraries (${host} PRIVATE orvix_juce)
        orvix_warnings (${host})
        if (type STREQUAL "EXECUTABLE")
            # Compiled as the programs are, so that they may use its header.
            set_target_properties (${host} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
            target_compile_options (${host} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
        endif()
        target_precompile_headers (${host} PRIVATE ${ORVIX_JUCE_PCH_HEADERS})
    endif()
    target_precompile_headers (${target} REUSE_FROM ${host})
endfunction()

option (ORVIX_UNITY_BUILD "Compile our sources in batches (fewer, larger units)" OFF)
function (orvix_unity target)
    if (ORVIX_UNITY_BUILD)
        set_target_properties (${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        # Each file's test fixtures live in an unnamed namespace; batched, the files become included ones,
        # which GCC would warn about for every test derived from such a fixture.
        target_compile_options (${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# orvix_add_library (name [LINK libs...] [EXCLUDE files...]) compiles every .cpp in the calling
# folder (but the excluded ones). A folder without sources yet gives an interface library.
function (orvix_add_library name)
    cmake_parse_arguments (ARG "" "" "LINK;EXCLUDE" ${ARGN})
    file (GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    file (GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    foreach (excluded IN LISTS ARG_EXCLUDE)
        list (REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
        list (REMOVE_ITEM headers "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
    endforeach()
    if (NOT sources)
        add_library (${name} INTERFACE)
        target_include_directories (${name} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries (${name} INTERFACE orvix_juce ${ARG_LINK})
        return()
    endif()
    add_library (${name} STATIC ${sources} ${headers})
    orvix_unity (${name})
    target_include_directories (${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries (${name} PUBLIC orvix_juce ${ARG_LINK})
    orvix_warnings (${name})
    orvix_precompile_juce (${name})
endfunction()

# orvix_add_test (name [SERIAL] DIRS folders... LINK libs...) builds one GoogleTest executable from every
# .cpp in the given folders below tests/. SERIAL runs each of its tests with no other test beside it.
# Each test is labelled with the program's short name (ctest -L picks one program's tests).
function (orvix_add_test name)
    cmake_parse_arguments (ARG "SERIAL" "" "DIRS;LINK" ${ARGN})
    string (REGEX REPLACE "^orvix_(.*)_tests$" "\\1" short "${name}")
    orvix_test_suite_wanted (${short} wanted)
    if (NOT wanted)
        return()
    endif()
    set (sources)
    foreach (dir IN LISTS ARG_DIRS)
        file (GLOB dir_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
        list (APPEND sources ${dir_sources})
    endforeach()
    if (NOT sources)
        return()
    endif()
    add_executable (${name} ${sources})
    orvix_unity (${name})
    # Linked at a fixed address: a position-independent test program has millions of relocations
    # (3.3 million under the address sanitizer, whose globals carry metadata) that the loader applies at
    # every start, and every test runs in a process of its own: half a second per test under the
    # sanitizer. The deliverables stay position-independent.
    target_link_options (${name} PRIVATE -no-pie)
    target_link_libraries (${name} PRIVATE orvix_test_support ${ARG_LINK})
    orvix_warnings (${name})
    orvix_precompile_juce (${name})
    set (serial)
    if (ARG_SERIAL)
        set (serial RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests (${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "ORVIX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp" LABELS ${short} ${serial})
endfunction()
