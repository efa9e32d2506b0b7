# Warning and sanitizer flags shared by every target of the project.
add_library(pos_compile_options INTERFACE)
target_compile_options(pos_compile_options INTERFACE -Wall -Wextra)
if(POS_WERROR)
  target_compile_options(pos_compile_options INTERFACE -Werror)
endif()

if(POS_FUZZ)
  # The fuzz build: libFuzzer coverage in every library and fuzz target (pos_library), AddressSanitizer
  # and UBSan throughout; the fuzz targets add the libFuzzer runtime when they link. Test binaries
  # built in the same tree take no coverage of their own: the sanitizer runtime answers the
  # libraries' coverage hooks.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "POS_FUZZ needs clang (libFuzzer): configure with "
                        "-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  if(POS_SANITIZERS AND NOT POS_SANITIZERS STREQUAL "address,undefined")
    message(FATAL_ERROR "POS_FUZZ runs under address,undefined; POS_SANITIZERS='${POS_SANITIZERS}' "
                        "does not combine with it")
  endif()
  set(POS_SANITIZERS "address,undefined")
  set(POS_FUZZ_COVERAGE -fsanitize=fuzzer-no-link)
endif()

if(POS_SANITIZERS)
  set(_san -fsanitize=${POS_SANITIZERS} -fno-omit-frame-pointer)
  if(POS_SANITIZERS MATCHES "undefined")
    list(APPEND _san -fno-sanitize-recover=all)
  endif()
  add_compile_options(${_san})
  add_link_options(${_san})
endif()

