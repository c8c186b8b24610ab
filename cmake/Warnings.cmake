# Project-wide warnings; -Werror in CI.
add_compile_options(-Wall -Wextra)
if(GAMECORE_WERROR)
  add_compile_options(-Werror)
endif()
