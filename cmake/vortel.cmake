# Shared build settings: warnings and sanitizers for every target of ours, and the
# helpers that declare a layer's library, a test executable and a fuzz target.

add_library(vortel_warnings INTERFACE)
target_compile_options(vortel_warnings INTERFACE -Wall -Wextra)
if(VORTEL_WERROR)
  target_compile_options(vortel_warnings INTERFACE -Werror)
endif()
target_compile_definitions(vortel_warnings INTERFACE _FILE_OFFSET_BITS=64)

if(VORTEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -O1)
  add_link_options(-fsanitize=address,undefined)
endif()

# vortel_library(name SOURCES a.cpp b.cpp DEPS other_targets)
function(vortel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE vortel_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# vortel_test(name DIRS tests/platform/core DEPS vortel_core [SOURCES extra.cpp])
# Builds every *_test.cpp of the folders into one GoogleTest executable.
function(vortel_test name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;SOURCES" ${ARGN})
  set(sources ${ARG_SOURCES})
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*_test.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main vortel_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       # One variable per property: the discovered tests' properties
                       # cannot carry a list.
                       PROPERTIES ENVIRONMENT "VORTEL_BUILD_DIR=${PROJECT_BINARY_DIR}"
                       ENVIRONMENT_MODIFICATION "VORTEL_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}")
endfunction()

# vortel_fuzzer(name SOURCES f.cpp DEPS libs): a libFuzzer target, built with clang.
function(vortel_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vortel_warnings)
endfunction()

if(VORTEL_FUZZ)
  # Coverage instrumentation for every library a fuzz target links.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
