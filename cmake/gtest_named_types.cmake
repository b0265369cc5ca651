# Registers the cases of one GoogleTest program with CTest under their GoogleTest names,
# e.g. "SerialContract/memserial.EmptyRing...".  gtest_discover_tests of CMake 3.25 reads a
# typed suite that names its types (a TYPED_TEST_SUITE name generator) as if the name were
# a number and shows "...<SerialContract/memserial.  # TypeParam = ...>" instead; this
# discovery keeps the suite name as the program lists it.  CTest includes this file (a
# TEST_INCLUDE_FILES entry written by varlmon_add_tests) with TEST_EXECUTABLE,
# TEST_WORKING_DIR, TEST_TIMEOUT and TEST_LABELS set.
if(NOT EXISTS "${TEST_EXECUTABLE}")
  add_test("${TEST_EXECUTABLE}_NOT_BUILT" "${TEST_EXECUTABLE}")
  return()
endif()
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}" TIMEOUT 60
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ #]+)" AND NOT suite STREQUAL "")
    set(name "${suite}.${CMAKE_MATCH_1}")
    add_test("${name}" "${TEST_EXECUTABLE}" "--gtest_filter=${name}")
    set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${TEST_WORKING_DIR}"
      SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" TIMEOUT "${TEST_TIMEOUT}" LABELS "${TEST_LABELS}")
  endif()
endforeach()
