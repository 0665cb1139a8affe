# Helpers shared by the folders' CMakeLists.txt files.

# vx_sources(<out-var> <dir>): the library sources of a folder, without tests, benchmarks,
# fuzz targets and program mains.
function(vx_sources out dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "(_test|_bench|_fuzz|_main)\\.(cpp|c)$")
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# vx_tests(<dir> LIBS <libs...> [ENV <k=v>...]): one GoogleTest program per *_test.cpp.
# Tests run with the folder's testdata/ as TESTDATA and a private temporary directory.
function(vx_tests dir)
  cmake_parse_arguments(T "" "" "LIBS;ENV;SOURCES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(t IN LISTS tests)
    get_filename_component(name ${t} NAME_WE)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    string(REPLACE "/" "_" prefix ${rel})
    set(exe ${prefix}_${name})
    add_executable(${exe} ${t} ${T_SOURCES})
    target_link_libraries(${exe} PRIVATE ${T_LIBS} vxtestsupport GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    # gtest_discover_tests loses all but the first variable of an ENVIRONMENT list, so the
    # variables are set by running the test through env(1), for discovery and for each run.
    set_target_properties(${exe} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests
      CROSSCOMPILING_EMULATOR "/usr/bin/env;TESTDATA=${dir}/testdata;VX_BIN=${PROJECT_BINARY_DIR}/bin;${T_ENV}")
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "${rel}/"
      WORKING_DIRECTORY ${dir}
      PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()

# vx_benchmarks(<dir> LIBS <libs...>): one Google Benchmark program per *_bench.cpp.
function(vx_benchmarks dir)
  if(NOT VX_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  file(GLOB benches CONFIGURE_DEPENDS ${dir}/*_bench.cpp)
  foreach(b IN LISTS benches)
    get_filename_component(name ${b} NAME_WE)
    add_executable(${name} ${b})
    target_link_libraries(${name} PRIVATE ${B_LIBS} vxtestsupport benchmark::benchmark Threads::Threads)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  endforeach()
endfunction()
