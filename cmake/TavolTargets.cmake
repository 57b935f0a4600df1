# Shared compile settings and helpers for every target of the project.

add_library(tavol_options INTERFACE)
target_compile_options(tavol_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                               -Wno-missing-field-initializers)
if(TAVOL_WARNINGS_AS_ERRORS)
  target_compile_options(tavol_options INTERFACE -Werror)
endif()
# g++ 12 reports a false -Wrestrict inside libstdc++'s std::string when optimising (GCC bug 105651);
# fixed in g++ 13.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tavol_options INTERFACE -Wno-restrict)
endif()
if(TAVOL_SANITIZE)
  target_compile_options(tavol_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=undefined)
  target_link_options(tavol_options INTERFACE -fsanitize=address,undefined)
endif()
# The libFuzzer build records coverage in every library, not only in the fuzz targets, so the fuzzer is
# guided by the branches of the parsers themselves. Executables other than the fuzz targets get the runtime
# without its main.
if(TAVOL_FUZZ)
  target_compile_options(tavol_options INTERFACE -fsanitize=fuzzer-no-link
                         -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/tests/fuzz/coverage_ignorelist.txt)
  target_link_options(tavol_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
target_include_directories(tavol_options INTERFACE ${PROJECT_SOURCE_DIR})

# Collects the sources of a module folder: every .cpp below DIR except its tests/ folders.
function(tavol_collect_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER found EXCLUDE REGEX "/tests/")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# One GoogleTest binary from every .cpp of the tests/ folders below DIR, registered with CTest.
function(tavol_add_test_binary name dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER found INCLUDE REGEX "/tests/")
  if(NOT found)
    return()
  endif()
  add_executable(${name} ${found})
  target_link_libraries(${name} PRIVATE ${ARGN} tavol_test_support GTest::gtest GTest::gmock GTest::gtest_main
                                        tavol_options)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "TAVOL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
