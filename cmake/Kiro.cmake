# Build helpers shared by every folder.
#
# Each component folder is one static library made of the .cpp files it holds,
# its sub-folders included (src/game/play, src/game/menu), so adding a source
# file needs no edit here. Headers are included by their path below src/,
# e.g. #include "core/task.hpp" or #include "game/play/bullet.hpp".

function(kiro_library name)
  cmake_parse_arguments(A "" "DIR" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${A_DIR}/*.cpp)
  foreach(ex ${A_EXCLUDE})
    list(REMOVE_ITEM srcs ${PROJECT_SOURCE_DIR}/${A_DIR}/${ex})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
  else()
    # A folder with no sources yet still gives a target others can link.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${A_DEPS} Threads::Threads)
  endif()
endfunction()

# Adds every direct sub-folder of DIR that has a CMakeLists.txt of its own.
function(kiro_add_children dir)
  file(GLOB children LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/${dir}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# One GoogleTest executable from the .cpp files of the calling folder.
# LABELS tags its tests (`threads`: they start threads, so the ThreadSanitizer
# run takes them).
function(kiro_test name)
  cmake_parse_arguments(A "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  # The headless drivers and the output folder are set by test_support
  # itself, so a test executable run by hand behaves as under ctest.
  set(props)
  if(A_LABELS)
    set(props PROPERTIES LABELS "${A_LABELS}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    ${props})
endfunction()

# One Google Benchmark executable per .cpp file of the calling folder.
function(kiro_bench)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(src ${srcs})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(bench_${stem} ${src})
    target_link_libraries(bench_${stem} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  endforeach()
endfunction()

# A fuzz target: one .cpp file defining LLVMFuzzerTestOneInput. With the
# `fuzz` preset (clang, KIRO_FUZZ=ON) it links libFuzzer; otherwise it links
# a small driver that feeds it its seeds, changed copies of them and a fixed
# number of pseudo-random inputs, and ctest runs that as a short smoke test
# (label `fuzz`) so the targets keep building and run under the sanitizers.
#
# DICT lists the byte widths of the integers the target's format stores:
# <name>.dict beside the target then holds the boundary values 0, 1, -1,
# INT32_MIN, INT32_MAX, 0x7FFF, 0x8000 and 0xFFFF as little-endian strings
# of those widths, for a run by hand with -dict=.
function(kiro_fuzz name)
  cmake_parse_arguments(A "" "SRC;RUNS" "DEPS;DICT" ${ARGN})
  if(NOT A_RUNS)
    set(A_RUNS 2000)
  endif()
  if(A_DICT)
    # Each value as its four bytes, lowest first; a narrower width keeps the
    # leading bytes, and a string two values share is written once.
    set(values zero=00000000 one=01000000 minus_one=ffffffff int32_min=00000080 int32_max=ffffff7f
               x7fff=ff7f0000 x8000=00800000 xffff=ffff0000)
    set(dict "")
    set(seen "")
    foreach(width ${A_DICT})
      math(EXPR chars "${width} * 2")
      foreach(entry ${values})
        string(REPLACE "=" ";" pair ${entry})
        list(GET pair 0 label)
        list(GET pair 1 hex)
        string(SUBSTRING ${hex} 0 ${chars} bytes)
        if(NOT "${width}:${bytes}" IN_LIST seen)
          list(APPEND seen "${width}:${bytes}")
          string(REGEX REPLACE "(..)" "\\\\x\\1" escaped ${bytes})
          string(APPEND dict "${label}_${width}=\"${escaped}\"\n")
        endif()
      endforeach()
    endforeach()
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.dict CONTENT "${dict}")
  endif()
  # The seeds (fuzzSeeds() of the target's source) are written at build time
  # to <name>_seeds/ beside the target: libFuzzer takes the folder as a
  # corpus, the smoke test runs them.
  set(seeds ${CMAKE_CURRENT_BINARY_DIR}/${name}_seeds)
  add_executable(${name}_seeder ${A_SRC} ${PROJECT_SOURCE_DIR}/fuzz/driver/seed_main.cpp)
  target_include_directories(${name}_seeder PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/driver)
  target_link_libraries(${name}_seeder PRIVATE ${A_DEPS} tooloutput)
  add_custom_command(OUTPUT ${seeds}.stamp
    COMMAND ${name}_seeder ${seeds}
    COMMAND ${CMAKE_COMMAND} -E touch ${seeds}.stamp
    DEPENDS ${name}_seeder
    COMMENT "Seeds of ${name}")
  add_custom_target(${name}_seeds DEPENDS ${seeds}.stamp)
  if(KIRO_FUZZ)
    add_executable(${name} ${A_SRC})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${A_SRC} ${PROJECT_SOURCE_DIR}/fuzz/driver/smoke_driver.cpp)
    add_test(NAME ${name}_smoke COMMAND ${name} ${A_RUNS} ${seeds})
    set_tests_properties(${name}_smoke PROPERTIES LABELS fuzz)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/driver)
  add_dependencies(${name} ${name}_seeds)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
endfunction()
