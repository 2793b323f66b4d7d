# The plain reference compressor engine: the tests hold the engine to it and the benchmarks run it
# beside the engine, so it is a small library of its own that both link.
add_library (orvix_reference_engine STATIC
    "${CMAKE_CURRENT_LIST_DIR}/ReferenceEngine.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ReferenceEngine.h")
target_include_directories (orvix_reference_engine PUBLIC "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries (orvix_reference_engine PUBLIC orvix_compressor)
orvix_warnings (orvix_reference_engine)
