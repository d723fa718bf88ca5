# The tests of the WebAssembly build (wasi preset), run under Node. The
# in-process tests run here but for the message tests that need
# pseudo-terminals, fork and threads, which WASI lacks (dup, which it lacks too,
# the tests' host gives: support/wasi_dup.h). The
# tests that start the binary as a process (program_tests, the readers, the
# install, valgrind) can't run inside WASI, which has no processes: the
# module is run from outside instead, through its JavaScript host, and
# compared with the native build (wasm_end_to_end.py, in CI).
#
# Debian's wasm32 libc++abi has no exception runtime, and the tests' error
# exits throw: GoogleTest, the test support and the test files are built
# with WebAssembly exceptions and link a runtime of their own. The library
# under test stays as the module has it, without exceptions; a throw passes
# through its frames.
set(TUPLEGEN_WASI_TEST_RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/support/run_wasi_test.mjs)

set(exceptions -fexceptions -fwasm-exceptions)
foreach(target gtest gtest_main expected_image test_support fuzz_support)
  target_compile_options(${target} PRIVATE ${exceptions})
endforeach()
target_compile_options(test_support PRIVATE -include ${CMAKE_CURRENT_SOURCE_DIR}/support/wasi_dup.h)
# Nor dup, which GoogleTest's capture of output needs.
target_compile_definitions(gtest PUBLIC GTEST_HAS_STREAM_REDIRECTION=0)

# The same files as the native unit_tests, less those message tests.
add_executable(unit_tests ${unit_test_sources} program_finish_test.cpp support/observed_exit.cpp
  support/wasm_exceptions.cpp)
target_compile_options(unit_tests PRIVATE ${exceptions} -include ${CMAKE_CURRENT_SOURCE_DIR}/support/wasi_dup.h)
target_link_libraries(unit_tests PRIVATE generator generator_program_info fold test_support GTest::gtest_main)
tuplegen_refused_malloc(unit_tests)
tuplegen_warnings(unit_tests)
set_target_properties(unit_tests PROPERTIES CROSSCOMPILING_EMULATOR "${TUPLEGEN_NODE};${TUPLEGEN_WASI_TEST_RUNNER}")
gtest_discover_tests(unit_tests)

# The image library on its own, and the saved fuzzing inputs replayed.
add_executable(library_alone library_alone.cpp)
target_link_libraries(library_alone PRIVATE imagelib imagelib_process_exit)
tuplegen_warnings(library_alone)
add_test(NAME LibraryAloneAnswersVersion COMMAND library_alone -version)
set_tests_properties(LibraryAloneAnswersVersion PROPERTIES PASS_REGULAR_EXPRESSION "^alone 0\\.1\n$")
add_test(NAME LibraryAloneWritesItsImage COMMAND library_alone -quiet)
set_tests_properties(LibraryAloneWritesItsImage PROPERTIES
  PASS_REGULAR_EXPRESSION "^P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\nhi\n?$")

function(tuplegen_replay target fuzzer test corpus)
  add_executable(${target} fuzz/replay_main.cpp support/wasm_exceptions.cpp)
  tuplegen_fuzz_body(${target} ${fuzzer})
  target_compile_options(${target} PRIVATE ${exceptions})
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${TUPLEGEN_NODE};${TUPLEGEN_WASI_TEST_RUNNER}")
  # (Named one by one: WASI's libc++ can't list a folder.)
  file(GLOB inputs ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${corpus}/*)
  add_test(NAME ${test} COMMAND ${target} ${inputs})
endfunction()
tuplegen_replay(replay_fuzz_inputs command_line FuzzInputsReplay corpus)
tuplegen_replay(replay_image_reader_inputs image_reader ImageReaderInputsReplay image_reader_corpus)
tuplegen_replay(replay_cube_reader_inputs cube_reader CubeReaderInputsReplay cube_reader_corpus)
tuplegen_replay(replay_fold_inputs fold FoldInputsReplay fold_corpus)

# The JavaScript host's own rules, on the program's module and the unit
# tests' (what a sink returns, the environment, a terminal's writes, closed
# descriptors).
add_test(NAME WasiHostKeepsItsRules
  COMMAND ${TUPLEGEN_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/support/wasi_host_test.mjs $<TARGET_FILE:tuplegen>
          $<TARGET_FILE:unit_tests>)

# The host's standard input, on tuplefold's module: pieces, errors, none.
add_test(NAME WasiHostReadsStandardInput
  COMMAND ${TUPLEGEN_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/support/wasi_host_input_test.mjs $<TARGET_FILE:tuplefold>)

# The programs as modules, run from outside under Node through the project's
# WASI host: tuplefold's program tests (fold_test.py), less what needs a
# folder or a signal, which WASI lacks (wasi_fold_test.py says what the
# host does in their place). A launcher starts each module as if it were a
# program.
find_program(SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(SYSTEM_PYTHON3 AND TUPLEGEN_NODE)
  foreach(program tuplegen tuplefold)
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/modules/${program}
      CONTENT "#!/bin/sh\nexec '${TUPLEGEN_NODE}' '${PROJECT_SOURCE_DIR}/wasm/run_module.mjs' '$<TARGET_FILE:${program}>' \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
  add_test(NAME FoldModule
    COMMAND ${SYSTEM_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/wasi_fold_test.py ${CMAKE_CURRENT_BINARY_DIR}/modules/tuplefold
            ${CMAKE_CURRENT_BINARY_DIR}/modules/tuplegen)
  set_tests_properties(FoldModule PROPERTIES ENVIRONMENT PYTHONPATH=${CMAKE_CURRENT_SOURCE_DIR})
endif()
