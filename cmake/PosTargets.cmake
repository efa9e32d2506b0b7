# pos_library: one static library per subsystem, with a test binary per component.
#
#   pos_library(<name> ROOT <dir> [INCLUDE_DIRS <dir>...] [DEPS <target>...]
#               [TEST_DEPS <target>...] [EXCLUDE <regex>...] [TSAN] [OPTIONAL])
#
# Sources are every .cpp/.c below ROOT except those in test/ and bench/ folders and those
# matching an EXCLUDE regex. Every folder named test/ below ROOT becomes one GoogleTest binary
# (all its .cpp files), every folder named bench/ one Google Benchmark binary. With TSAN the
# tests also run in the ThreadSanitizer job (a build with POS_SANITIZERS=thread builds only those). With OPTIONAL a ROOT without sources makes no target.

set_property(GLOBAL PROPERTY POS_TSAN_TESTS "")

function(_pos_filter out)
  set(list ${ARGN})
  list(FILTER list EXCLUDE REGEX "/(test|bench)/")
  foreach(ex IN LISTS _POS_EXCLUDES)
    list(FILTER list EXCLUDE REGEX "${ex}")
  endforeach()
  set(${out} ${list} PARENT_SCOPE)
endfunction()

function(_pos_group_by_dir out_dirs)
  set(dirs "")
  foreach(f IN LISTS ARGN)
    get_filename_component(d ${f} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(${out_dirs} ${dirs} PARENT_SCOPE)
endfunction()

function(_pos_component_name out lib root dir kind)
  file(RELATIVE_PATH rel ${root} ${dir})
  string(REGEX REPLACE "/?${kind}$" "" rel "${rel}")
  string(REPLACE "/" "_" rel "${rel}")
  string(REPLACE "." "_" rel "${rel}")
  if(rel STREQUAL "")
    set(${out} ${lib}_${kind} PARENT_SCOPE)
  else()
    set(${out} ${lib}_${rel}_${kind} PARENT_SCOPE)
  endif()
endfunction()

function(pos_library name)
  cmake_parse_arguments(A "TSAN;OPTIONAL" "ROOT" "INCLUDE_DIRS;DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  get_filename_component(root ${A_ROOT} ABSOLUTE)
  set(_POS_EXCLUDES ${A_EXCLUDE})

  file(GLOB_RECURSE all_srcs CONFIGURE_DEPENDS ${root}/*.cpp ${root}/*.c)
  _pos_filter(srcs ${all_srcs})
  if(NOT srcs AND A_OPTIONAL)
    return()
  elseif(NOT srcs)
    message(FATAL_ERROR "pos_library(${name}): no sources below ${root}")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${A_INCLUDE_DIRS})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE pos_compile_options)

  set(thread_job OFF)
  if(POS_SANITIZERS STREQUAL "thread")
    set(thread_job ON)
  endif()
  if(POS_BUILD_TESTS AND (A_TSAN OR NOT thread_job))
    set(test_srcs ${all_srcs})
    list(FILTER test_srcs INCLUDE REGEX "/test/[^/]+\\.cpp$")
    foreach(ex IN LISTS A_EXCLUDE)
      list(FILTER test_srcs EXCLUDE REGEX "${ex}")
    endforeach()
    _pos_group_by_dir(test_dirs ${test_srcs})
    foreach(dir IN LISTS test_dirs)
      _pos_component_name(exe ${name} ${root} ${dir} test)
      file(GLOB files CONFIGURE_DEPENDS ${dir}/*.cpp)
      add_executable(${exe} ${files} ${POS_SOURCE_DIR}/cmake/testsupport/sanitizer_defaults.cpp)
      target_link_libraries(${exe} PRIVATE ${name} ${A_TEST_DEPS} GTest::gmock_main
                                           Threads::Threads pos_compile_options)
      target_compile_definitions(${exe} PRIVATE POS_TEST_SOURCE_DIR="${dir}")
      if(A_TSAN)
        set_property(GLOBAL APPEND PROPERTY POS_TSAN_TESTS ${exe})
      endif()
      gtest_discover_tests(${exe}
        TEST_PREFIX "${exe}."
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES LABELS ${name})
    endforeach()
  endif()

  if(POS_BUILD_BENCHMARKS)
    set(bench_srcs ${all_srcs})
    list(FILTER bench_srcs INCLUDE REGEX "/bench/[^/]+\\.cpp$")
    foreach(ex IN LISTS A_EXCLUDE)
      list(FILTER bench_srcs EXCLUDE REGEX "${ex}")
    endforeach()
    _pos_group_by_dir(bench_dirs ${bench_srcs})
    foreach(dir IN LISTS bench_dirs)
      _pos_component_name(exe ${name} ${root} ${dir} bench)
      file(GLOB files CONFIGURE_DEPENDS ${dir}/*.cpp)
      add_executable(${exe} ${files})
      target_link_libraries(${exe} PRIVATE ${name} ${A_TEST_DEPS} benchmark::benchmark_main
                                           pos_compile_options)
    endforeach()
  endif()
endfunction()

# Target that builds just the test binaries of the ThreadSanitizer job.
function(pos_finish_tsan_target)
  get_property(tests GLOBAL PROPERTY POS_TSAN_TESTS)
  add_custom_target(pos_tsan_tests)
  if(tests)
    add_dependencies(pos_tsan_tests ${tests})
  endif()
endfunction()
