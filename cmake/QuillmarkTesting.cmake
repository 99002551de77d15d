# qm_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#             [BUS] [DNS <records file>] [ENV <VAR=value...>])
# Builds one GoogleTest executable and registers it with CTest. Widget code runs
# on the offscreen platform; BUS runs the test inside its own session bus; DNS runs it
# in a private network whose name server answers from the records file (sealed-dns).
function(qm_add_test)
  cmake_parse_arguments(T "BUS" "NAME;DNS" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(command $<TARGET_FILE:${T_NAME}>)
  if(T_BUS)
    list(PREPEND command dbus-run-session --)
  endif()
  if(T_DNS)
    list(PREPEND command ${PROJECT_SOURCE_DIR}/platform/testing/sealed-dns ${T_DNS} --)
  endif()
  # A program the test reaches through its environment is built with it.
  string(REGEX MATCHALL "\\$<TARGET_FILE:[A-Za-z0-9_-]+>" used "${T_ENV}")
  foreach(ref IN LISTS used)
    string(REGEX REPLACE "\\$<TARGET_FILE:([A-Za-z0-9_-]+)>" "\\1" program "${ref}")
    add_dependencies(${T_NAME} ${program})
  endforeach()
  add_test(NAME ${T_NAME} COMMAND ${command})
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QM_SOURCE_DIR=${PROJECT_SOURCE_DIR};${T_ENV}")
endfunction()

# qm_add_fuzzer(NAME <name> SOURCE <file> LIBS <targets...>)
# A libFuzzer target, built only with clang when QM_FUZZ is on.
function(qm_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SOURCE" "LIBS" ${ARGN})
  if(NOT (QM_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCE})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()

# Instruments a library that fuzzers link, when the fuzzers are built.
function(qm_instrument_for_fuzzing target)
  if(QM_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()
