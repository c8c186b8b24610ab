include(GoogleTest)

# gamecore_library(NAME SOURCES... [LIBS...])
# A static library whose public headers sit beside its sources; includes are written
# from the source root ("engine/object/GameObject.h").
function(gamecore_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} Threads::Threads)
endfunction()

# gamecore_test(NAME SOURCES... [LIBS...] [ENV...])
# A GoogleTest executable; every TEST becomes its own CTest case. The program is registered once
# more as NAME.whole: every case in one process, in shuffled order (the seed comes from
# GTEST_RANDOM_SEED), so that a case that leaves state behind fails. It runs only under the
# configuration "Whole" (ctest -C Whole -L whole); a plain ctest leaves it out.
function(gamecore_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # CMake 3.25's test discovery flattens list-valued properties, so a test binary can be given
  # one environment entry at most.
  list(LENGTH ARG_ENV env_count)
  if(env_count GREATER 1)
    message(FATAL_ERROR "gamecore_test(${name}): at most one ENV entry can reach discovered tests")
  endif()
  set(props TIMEOUT 120)
  if(env_count EQUAL 1)
    list(APPEND props ENVIRONMENT "${ARG_ENV}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${props}
    DISCOVERY_TIMEOUT 60)
  add_test(NAME ${name}.whole CONFIGURATIONS Whole COMMAND ${name} --gtest_shuffle
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name}.whole PROPERTIES LABELS whole TIMEOUT 900)
  if(env_count EQUAL 1)
    set_tests_properties(${name}.whole PROPERTIES ENVIRONMENT "${ARG_ENV}")
  endif()
endfunction()

# gamecore_bench(NAME SOURCES... [LIBS...])
function(gamecore_bench name)
  if(NOT GAMECORE_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
