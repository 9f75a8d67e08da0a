add_library(qlm_warnings INTERFACE)
target_compile_options(qlm_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wimplicit-fallthrough)
option(QLM_WERROR "Treat warnings as errors" OFF)
if(QLM_WERROR)
  target_compile_options(qlm_warnings INTERFACE -Werror)
endif()
