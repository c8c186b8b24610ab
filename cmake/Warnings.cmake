# Project-wide warnings; -Werror in CI.
add_compile_options(-Wall -Wextra)
if(GAMECORE_WERROR)
  add_compile_options(-Werror)
  # g++ 12 reports false -Wrestrict overlaps inside std::string concatenation at -O3
  # (a known compiler fault); keep the warning but do not fail the build on it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-error=restrict)
  endif()
endif()
