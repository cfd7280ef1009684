# Helpers that give every target of the system the same shape.

set(BREVANT_WARNINGS -Wall -Wextra -Werror)
# GCC 12 reports false -Wrestrict hits inside std::basic_string at -O3.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND BREVANT_WARNINGS -Wno-restrict)
endif()

# Fuzz builds instrument all code for coverage, not only the harnesses: a
# fuzzer that cannot see the edges of the parser it feeds is blind.
if(BREVANT_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# clang links its sanitizer runtimes into programs only, so a library of a
# sanitizer or fuzz build leaves their symbols for the program to supply.
set(BREVANT_NO_UNDEFINED -Wl,--no-undefined)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (BREVANT_SANITIZE OR BREVANT_FUZZ))
  set(BREVANT_NO_UNDEFINED)
endif()

# A library of the system: "name.so" in the module folder, hidden symbols by
# default (each library exports its interface explicitly), its own functions
# bound locally so a DllMain or helper of one module never resolves to another's.
function(brevant_library name kind)
  add_library(${name} ${kind} ${ARGN})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${name} PRIVATE ${BREVANT_WARNINGS})
  if(NOT kind STREQUAL "STATIC" AND NOT kind STREQUAL "OBJECT")
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions ${BREVANT_NO_UNDEFINED})
  endif()
endfunction()

# A program of the system: defines wWinMain; the platform supplies main.
function(brevant_program name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${BREVANT_WARNINGS})
  target_link_libraries(${name} PRIVATE platform_main)
endfunction()

# A GoogleTest executable; every test runs in a process of its own with a
# fresh machine root (see platform/testing).
function(brevant_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${name} PRIVATE ${BREVANT_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} platform_gtest_main GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# A test of real windows on the test command's X display (skipped without
# one). Such tests share the display's pointer and keyboard: one at a time.
function(brevant_x11_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${name} PRIVATE ${BREVANT_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} platform_x11_testing platform_gtest_main GTest::gtest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 RESOURCE_LOCK x11_test_display)
endfunction()

# A Google Benchmark program in the build's bench folder.
function(brevant_bench name)
  if(BREVANT_BENCH)
    add_executable(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    target_compile_options(${name} PRIVATE ${BREVANT_WARNINGS})
    target_link_libraries(${name} PRIVATE benchmark::benchmark platform_testing)
  endif()
endfunction()

# A fuzz target: a file defining LLVMFuzzerTestOneInput. With BREVANT_FUZZ
# (clang) it is a libFuzzer program; otherwise it replays its corpus folder as
# an ordinary test, so every seed runs under the sanitizers in CI.
function(brevant_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_compile_options(${name} PRIVATE ${BREVANT_WARNINGS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(BREVANT_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # scripts/fuzz.sh finds each target's corpus folder here.
    if(F_CORPUS)
      get_filename_component(corpus ${F_CORPUS} ABSOLUTE)
    else()
      set(corpus "")
    endif()
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.corpus "${corpus}\n")
  else()
    target_link_libraries(${name} PRIVATE platform_fuzz_main)
    if(F_CORPUS)
      add_test(NAME ${name}.corpus COMMAND ${name} ${F_CORPUS})
    else()
      add_test(NAME ${name}.corpus COMMAND ${name})
    endif()
  endif()
endfunction()

# Resources a target carries: the container that rescomp (tools/rescomp)
# compiles from the resource source RESOURCES, in the target's read-only
# data under the exported symbol `brevant_resources`, where the platform's
# resource calls find it. Works for programs (the symbol is exported from
# the executable) as for libraries. DEPENDS lists the files that FILE,
# BITMAP and ICON lines read.
function(brevant_resources target)
  cmake_parse_arguments(R "" "RESOURCES" "DEPENDS" ${ARGN})
  get_filename_component(source ${R_RESOURCES} ABSOLUTE)
  set(container ${CMAKE_CURRENT_BINARY_DIR}/${target}.res)
  set(wrapper ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(OUTPUT ${container}
    COMMAND rescomp ${source} ${container}
    DEPENDS rescomp ${source} ${R_DEPENDS}
    COMMENT "Compiling resources of ${target}")
  file(CONFIGURE OUTPUT ${wrapper} CONTENT "// Generated: the resource container of ${target}.
asm(\".pushsection .rodata.brevant_resources,\\\"a\\\"\\n\"
    \".balign 16\\n\"
    \".globl brevant_resources\\n\"
    \".type brevant_resources, @object\\n\"
    \"brevant_resources:\\n\"
    \".incbin \\\"${container}\\\"\\n\"
    \".size brevant_resources, . - brevant_resources\\n\"
    \".popsection\\n\");
")
  set_source_files_properties(${wrapper} PROPERTIES OBJECT_DEPENDS ${container})
  target_sources(${target} PRIVATE ${wrapper} ${container})
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=brevant_resources)
  endif()
endfunction()

# A resource library: a module whose resources come from RESOURCES (see
# brevant_resources). SOURCES and LIBS give the module code of its own, if
# any; DEPENDS lists the files the resource source reads.
function(brevant_resource_library name)
  cmake_parse_arguments(R "" "RESOURCES" "SOURCES;LIBS;DEPENDS" ${ARGN})
  brevant_library(${name} MODULE ${R_SOURCES})
  brevant_resources(${name} RESOURCES ${R_RESOURCES} DEPENDS ${R_DEPENDS})
  if(R_LIBS)
    target_link_libraries(${name} PRIVATE ${R_LIBS})
  endif()
endfunction()
