add_library(qlm_warnings INTERFACE)
target_compile_options(qlm_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wimplicit-fallthrough)
option(QLM_WERROR "Treat warnings as errors" OFF)
if(QLM_WERROR)
  target_compile_options(qlm_warnings INTERFACE -Werror)
endif()
# GCC 12 reports std::optional<std::string> members as "maybe uninitialized"
# at -O2 and above, where they are not; the warning is noise there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(qlm_warnings INTERFACE $<$<NOT:$<CONFIG:Debug>>:-Wno-maybe-uninitialized>)
endif()
