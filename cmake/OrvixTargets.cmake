# Helpers shared by every folder: one static library per subsystem folder, one test executable
# per subsystem, warnings kept at zero in our own code.

function (orvix_warnings target)
    target_compile_options (${target} PRIVATE -Wall -Wextra -Wno-dangling-pointer)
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
    target_include_directories (${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries (${name} PUBLIC orvix_juce ${ARG_LINK})
    orvix_warnings (${name})
endfunction()

# orvix_add_test (name DIRS folders... LINK libs...) builds one GoogleTest executable from every
# .cpp in the given folders below tests/.
function (orvix_add_test name)
    cmake_parse_arguments (ARG "" "" "DIRS;LINK" ${ARGN})
    set (sources)
    foreach (dir IN LISTS ARG_DIRS)
        file (GLOB dir_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
        list (APPEND sources ${dir_sources})
    endforeach()
    if (NOT sources)
        return()
    endif()
    add_executable (${name} ${sources})
    target_link_libraries (${name} PRIVATE orvix_test_support ${ARG_LINK})
    orvix_warnings (${name})
    gtest_discover_tests (${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "ORVIX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()
