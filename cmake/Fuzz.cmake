# GAMECORE_FUZZ: a clang tree for libFuzzer. Every library is built with coverage feedback
# (-fsanitize=fuzzer-no-link) under AddressSanitizer and UndefinedBehaviorSanitizer, so the
# fuzzer sees the code it drives; only the fuzz programs link libFuzzer (-fsanitize=fuzzer, see
# gamecore_fuzz_target). scripts/fuzz builds and runs this tree.
option(GAMECORE_FUZZ "Instrument every library for libFuzzer (clang only)" OFF)
if(GAMECORE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "GAMECORE_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # clang 14 cannot assemble the function-type check's prologue data beside the coverage
  # sections in some files ("Cannot represent a difference across sections"); that one check
  # (calls through a pointer of the wrong function type) is left out.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every fuzz program is also a member of this target, so that the fuzz tree builds only them.
if(NOT TARGET gamecore_fuzzers)
  add_custom_target(gamecore_fuzzers)
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
  check_cxx_source_compiles("extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }"
                            GAMECORE_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
endif()
if(GAMECORE_FUZZ AND NOT GAMECORE_HAVE_LIBFUZZER)
  message(FATAL_ERROR "GAMECORE_FUZZ: libFuzzer does not link (scripts/setup installs libclang-rt-dev)")
endif()

# gamecore_fuzz_target(NAME SOURCES... LIBS...)
# A libFuzzer program, built only where libFuzzer links (clang). Its sources define
# LLVMFuzzerTestOneInput. (Fuzz sources end in .cc so that the libraries' *.cpp globs leave them out.)
function(gamecore_fuzz_target name)
  if(NOT GAMECORE_HAVE_LIBFUZZER)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  add_dependencies(gamecore_fuzzers ${name})
endfunction()
