# The fuzz targets of tests/fuzz. With ORBIQA_FUZZ (clang only) the whole build gets the
# coverage of libFuzzer and the address and undefined-behaviour sanitizers, and the targets
# are fuzzers (scripts/fuzz.sh runs one). Without it each target is a small program that
# replays its corpus, and ctest runs it in every build.
option(ORBIQA_FUZZ "Build the fuzz targets as libFuzzer fuzzers (needs clang)" OFF)
if(ORBIQA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ORBIQA_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
