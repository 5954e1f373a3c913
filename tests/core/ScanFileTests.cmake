# The scan file tests: reader, writer, the inputs kept from fuzzing, and the
# files of ncdu and gdu when those are installed.
target_sources(quorvix_core_tests PRIVATE ScanFileCorpus_test.cpp)
if(NOT WIN32)
    target_sources(quorvix_core_tests PRIVATE
        ScanFileWalk.h ScanFileWalk.cpp
        ScanFileReader_test.cpp
        ScanFileWriter_test.cpp
        ScanFileInterop_test.cpp
        ScanFileSearch_test.cpp
        ScanFileScan_test.cpp)
endif()
target_compile_definitions(quorvix_core_tests PRIVATE
    QUORVIX_SCANFILE_CORPUS="${CMAKE_CURRENT_SOURCE_DIR}/data/scanfile-corpus"
    QUORVIX_TEST_VERSION="${PROJECT_VERSION}")
