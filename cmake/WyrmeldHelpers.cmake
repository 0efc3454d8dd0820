# add_wyrmeld_test(name source... [LIBS lib...]): one GoogleTest program registered with CTest.
function(add_wyrmeld_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    WYRMELD_DATA_DIR="${WYRMELD_DATA_SOURCE_DIR}"
    WYRMELD_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# add_wyrmeld_bench(name source... [LIBS lib...]): one Google Benchmark program (never part of the tests).
function(add_wyrmeld_bench name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE WYRMELD_DATA_DIR="${WYRMELD_DATA_SOURCE_DIR}")
endfunction()

# add_wyrmeld_fuzzer(name source [LIBS lib...]): one libFuzzer target.
function(add_wyrmeld_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_compile_definitions(${name} PRIVATE WYRMELD_DATA_DIR="${WYRMELD_DATA_SOURCE_DIR}")
endfunction()
