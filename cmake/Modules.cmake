# pr_module(<name> [DEPS <targets>...] [PUBLIC_LIBS <libs>...])
#   A static library "pr_<name>" from the .cpp files of the calling folder.
#   Includes are rooted at src/, so code writes #include "platform/core/Engine.h".
function(pr_module name)
  cmake_parse_arguments(M "" "" "DEPS;PUBLIC_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(pr_${name} STATIC ${sources})
  target_include_directories(pr_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(pr_${name} PUBLIC ${M_DEPS} ${M_PUBLIC_LIBS})
  pr_warnings(pr_${name})
endfunction()

# pr_tests(<name> DEPS <targets>...)
#   A GoogleTest program "test_<name>" from the .cpp files of the calling folder,
#   registered with CTest.
function(pr_tests name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} pr_testsupport GTest::gtest GTest::gtest_main)
  pr_warnings(test_${name})
  include(GoogleTest)
  gtest_discover_tests(test_${name} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "PR_CONTENT_DIR=${CMAKE_SOURCE_DIR}/content")
endfunction()

function(pr_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # GCC 12 reports -Wrestrict inside libstdc++'s string concatenation at -O2/-O3 where no
  # overlap can happen (GCC bug 105329); it would fail -Werror builds on correct code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(PR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(PR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# pr_bench(<name> SOURCES <files>... DEPS <targets>...)
#   A Google Benchmark program "bench_<name>" (run it to print its figures).
function(pr_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${B_SOURCES})
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(bench_${name} PRIVATE ${B_DEPS} benchmark::benchmark benchmark::benchmark_main)
  pr_warnings(bench_${name})
endfunction()
