# friz, the vendored animation module (third_party/friz, MIT), compiled once into orvix_friz with
# warnings off. It needs only JUCE's GUI modules, which it takes from orvix_juce; its timer controller
# drives our animations and its test clock steps them in the tests.
set (ORVIX_FRIZ_DIR "${PROJECT_SOURCE_DIR}/third_party/friz")

add_library (orvix_friz STATIC "${ORVIX_FRIZ_DIR}/friz.cpp")
# Consumers include <friz/friz.h>.
target_include_directories (orvix_friz SYSTEM PUBLIC "${PROJECT_SOURCE_DIR}/third_party")
target_link_libraries (orvix_friz PUBLIC orvix_juce)
target_compile_options (orvix_friz PRIVATE -w)
