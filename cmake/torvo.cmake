# Shared build helpers. Every module folder adds itself through these, so a new module needs
# no edit of any file above it.

# Our own code is built with warnings as errors; third-party headers come in as SYSTEM.
add_library(torvo_warnings INTERFACE)
target_compile_options(torvo_warnings INTERFACE -Wall -Wextra -Werror)
# GCC 12 reports overlapping copies inside std::string concatenation at -O2 and above that cannot
# happen (GCC bug 105329); the check is off for that compiler only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(torvo_warnings INTERFACE -Wno-restrict)
endif()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt, in name order.
function(torvo_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# torvo_library(NAME SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library whose public headers live in the folder's include/.
function(torvo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include")
  endif()
  target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE torvo_warnings ${ARG_PRIVATE_LIBS})
endfunction()

# torvo_test(NAME SOURCES ... [LIBS ...] [LABELS ...])
# One test executable, registered with CTest as one test; GoogleTest's main.
function(torvo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE torvo_warnings torvo_test_support ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "TORVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};TORVO_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  # The ThreadSanitizer preset builds only the tests labelled "socket", through this target.
  if("socket" IN_LIST ARG_LABELS)
    if(NOT TARGET socket_tests)
      add_custom_target(socket_tests)
    endif()
    add_dependencies(socket_tests ${name})
  endif()
endfunction()

# torvo_bench(NAME SOURCES ... [LIBS ...])
function(torvo_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE torvo_warnings ${ARG_LIBS} benchmark::benchmark)
endfunction()

# torvo_embed_shaders(TARGET FUNCTION NAMESPACE FILES ...)
# Compiles the shader documents (*.shader, the shader asset JSON form) into TARGET as
# `const std::vector<std::string_view>& NAMESPACE::FUNCTION()`, in the order given. The files
# stay the one source (the shader checks of the tests read them too); an edit reconfigures.
function(torvo_embed_shaders target)
  cmake_parse_arguments(ARG "" "FUNCTION;NAMESPACE" "FILES" ${ARGN})
  set(items "")
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(path "${file}" ABSOLUTE)
    file(READ "${path}" text)
    string(APPEND items "      R\"torvo_shader(${text})torvo_shader\",\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
  endforeach()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${ARG_FUNCTION}.cpp")
  file(CONFIGURE OUTPUT "${out}" CONTENT "// Generated from the shader documents of ${CMAKE_CURRENT_SOURCE_DIR}; edit those.
#include <string_view>
#include <vector>

namespace @ARG_NAMESPACE@ {
const std::vector<std::string_view>& @ARG_FUNCTION@() {
  static const std::vector<std::string_view> documents = {
@items@  };
  return documents;
}
}  // namespace @ARG_NAMESPACE@
" @ONLY)
  target_sources(${target} PRIVATE "${out}")
endfunction()
