# NanoVG (third_party/nanovg, zlib licence) with its OpenGL 3 back end, compiled once into
# orvix_nanovg with warnings off: the vendored sources are not ours to change. Our two glue files
# compile them: the core with a scissor accessor, and the GL3 back end on JUCE's loaded GL entry points.
set (ORVIX_NANOVG_DIR "${PROJECT_SOURCE_DIR}/third_party/nanovg")

add_library (orvix_nanovg STATIC
    "${PROJECT_SOURCE_DIR}/framework/editor/nanovg/NanoVGCore.c"
    "${PROJECT_SOURCE_DIR}/framework/editor/nanovg/NanoVGGL3.cpp")
# Its header is vendored as it came: a system include for our files, so our warnings stay on our code.
target_include_directories (orvix_nanovg SYSTEM PUBLIC "${ORVIX_NANOVG_DIR}/src")
target_include_directories (orvix_nanovg PUBLIC "${PROJECT_SOURCE_DIR}/framework/editor/nanovg")
target_link_libraries (orvix_nanovg PUBLIC orvix_juce m)
target_compile_options (orvix_nanovg PRIVATE -w)
