# Warning and sanitizer flags shared by every target of the project.
add_library(pos_compile_options INTERFACE)
target_compile_options(pos_compile_options INTERFACE -Wall -Wextra)
if(POS_WERROR)
  target_compile_options(pos_compile_options INTERFACE -Werror)
endif()

if(POS_SANITIZERS)
  set(_san -fsanitize=${POS_SANITIZERS} -fno-omit-frame-pointer)
  if(POS_SANITIZERS MATCHES "undefined")
    list(APPEND _san -fno-sanitize-recover=all)
  endif()
  add_compile_options(${_san})
  add_link_options(${_san})
endif()

