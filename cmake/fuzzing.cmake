# libFuzzer harnesses (fuzz/). With ZORVEL_FUZZ every target carries the fuzzer's coverage
# instrumentation, so the libraries a harness links tell libFuzzer where an input went; only the
# harness executables link libFuzzer itself, which brings their main.
if(ZORVEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZORVEL_FUZZ needs Clang for libFuzzer (see the sanitize preset)")
  endif()
  # Clang 14 cannot place the data of UBSan's function check beside the coverage tables of a
  # coroutine ("Cannot represent a difference across sections"), so that one check stays off.
  add_compile_options(-fsanitize=fuzzer-no-link -fno-sanitize=function)
endif()

# What every harness run gets: an input that takes 10 s, or a process above 2 GiB, is a fault.
set(zorvel_fuzz_default_options -timeout=10 -rss_limit_mb=2048)

# zorvel_fuzzer(<name> SOURCES <files...> LIBS <targets...> [OPTIONS <libFuzzer flags...>])
# The harness fuzz_<name> over the seeds in fuzz/corpus/<name>. ctest runs every seed once
# ("fuzz_seeds.<name>", label fuzz); tools/fuzz runs the harness for a while, with the options
# that <build>/fuzz/harnesses.txt lists for it.
function(zorvel_fuzzer name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS;OPTIONS" ${ARGN})
  set(target fuzz_${name})
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBS})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/fuzz")

  set(seeds "${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}")
  if(NOT IS_DIRECTORY "${seeds}")
    message(FATAL_ERROR "zorvel_fuzzer: ${name} has no seed corpus in ${seeds}")
  endif()
  set(options ${zorvel_fuzz_default_options} ${arg_OPTIONS})
  add_test(NAME fuzz_seeds.${name} COMMAND ${target} ${options} -runs=0 "${seeds}")
  set_tests_properties(fuzz_seeds.${name} PROPERTIES LABELS fuzz)

  list(JOIN options " " option_text)
  set_property(GLOBAL APPEND PROPERTY zorvel_fuzzers
               "${name}\t$<TARGET_FILE:${target}>\t${seeds}\t${option_text}")
endfunction()

# Writes <build>/fuzz/harnesses.txt: one line per harness, "name<TAB>program<TAB>seeds<TAB>options".
function(zorvel_write_fuzzer_list)
  get_property(lines GLOBAL PROPERTY zorvel_fuzzers)
  list(JOIN lines "\n" text)
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/fuzz/harnesses.txt" CONTENT "${text}\n")
endfunction()
