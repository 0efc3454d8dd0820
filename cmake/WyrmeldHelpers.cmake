# add_wyrmeld_test(name source... [LIBS lib...]): one GoogleTest program registered with CTest.
# Each test sees its own folder (tests/NAME) and what its libraries publish.
function(add_wyrmeld_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  wyrmeld_include_folders(${name} PRIVATE ${folder})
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
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  wyrmeld_include_folders(${name} PRIVATE ${folder})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE WYRMELD_DATA_DIR="${WYRMELD_DATA_SOURCE_DIR}")
endfunction()

# add_wyrmeld_fuzzer(name source [LIBS lib...]): one libFuzzer target.
# Fuzzers share the helpers in fuzz/.
function(add_wyrmeld_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  wyrmeld_include_folders(${name} PRIVATE fuzz)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_compile_definitions(${name} PRIVATE WYRMELD_DATA_DIR="${WYRMELD_DATA_SOURCE_DIR}")
endfunction()

# Include roots. Every target sees only the folders it may include from: each folder gets a root
# in the build tree that holds one link, named like the folder, to the folder in the source tree,
# so "robot/tank.h" is found only by targets that were given robot's root (directly or through a
# PUBLIC dependency). Including from a folder the target does not depend on fails to build.
set(WYRMELD_INCLUDE_ROOTS "${CMAKE_BINARY_DIR}/include_roots")

# _wyrmeld_link(link target): a symbolic link at link pointing to target, made once.
function(_wyrmeld_link link target)
  if(NOT EXISTS "${target}")
    message(FATAL_ERROR "Include root: ${target} does not exist")
  endif()
  if(IS_SYMLINK "${link}")
    return()
  endif()
  get_filename_component(parent "${link}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
endfunction()

# wyrmeld_include_folders(target scope folder...): the target sees each folder (a path relative to
# the source tree, such as robot or tests/support) under its own name.
function(wyrmeld_include_folders target scope)
  foreach(folder ${ARGN})
    string(REPLACE "/" "_" root_name "${folder}")
    set(root "${WYRMELD_INCLUDE_ROOTS}/${root_name}")
    _wyrmeld_link("${root}/${folder}" "${PROJECT_SOURCE_DIR}/${folder}")
    target_include_directories(${target} ${scope} "${root}")
  endforeach()
endfunction()

# wyrmeld_include_files(target scope root_name file...): the target sees only these files of
# their folders (paths relative to the source tree), through a root of their own.
function(wyrmeld_include_files target scope root_name)
  set(root "${WYRMELD_INCLUDE_ROOTS}/${root_name}")
  foreach(file ${ARGN})
    _wyrmeld_link("${root}/${file}" "${PROJECT_SOURCE_DIR}/${file}")
  endforeach()
  target_include_directories(${target} ${scope} "${root}")
endfunction()
