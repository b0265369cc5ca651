# varlmon_add_tests(<folder> LIBS <libs...> [SYSTEM <programs...>] [NAMED_TYPES <programs...>])
# Every tests/<folder>/test_*.cpp becomes one GoogleTest program, linked with the given
# libraries; its cases are registered with CTest one by one.  The tests find the built
# programs through VARLMON_BIN and the committed fixtures through VARLMON_SRC.  The
# programs listed in NAMED_TYPES (e.g. test_contract) hold typed suites with named types
# and are registered by cmake/gtest_named_types.cmake, which keeps those names.
#
# Every test carries one of two labels.  "unit": the program stays in its own process (no
# fork or exec, no sockets, no sleeps), so `ctest -L unit` is the inner loop of seconds.
# "system": it starts processes or servers; those programs are listed in SYSTEM.  A program
# not listed is a unit program, and configuring fails when its source shows otherwise
# (varlmon_check_unit_source), so a new program that starts processes is listed here.
# Tests registered with add_test name their label in their folder's CMakeLists.txt.
set(VARLMON_SYSTEM_MARKS
    "#include \"(testutil/(process|station|net|http)|harden/harness|tools/devsimproc)\\.h\""
    "[^a-z_]fork\\(" "[^a-z_]exec[lv]p?e?\\(" "(EXPECT|ASSERT)_(EXIT|DEATH)\\(" "sleep_for\\("
    "[^a-z_]u?sleep\\(" "[^a-z_]socket\\(" "[^a-z_]popen\\(")

function(varlmon_check_unit_source src)
  file(READ ${src} text)
  foreach(mark ${VARLMON_SYSTEM_MARKS})
    if(text MATCHES "${mark}")
      message(FATAL_ERROR "${src} is a unit test program (not listed in SYSTEM of its "
                          "varlmon_add_tests) but matches \"${mark}\": list it in SYSTEM or "
                          "move the case into a system program")
    endif()
  endforeach()
endfunction()

# The label of program <name>: "system" when listed in the list variable <systemlist>.
function(varlmon_test_label out name systemlist)
  if(name IN_LIST ${systemlist})
    set(${out} system PARENT_SCOPE)
  else()
    set(${out} unit PARENT_SCOPE)
  endif()
endfunction()

# varlmon_test_program(<target> <source> LIBS <libs...>): one GoogleTest program with the
# tests' include folders and definitions, built into build/tests.
function(varlmon_test_program target src)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${target} ${src})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    VARLMON_BIN="${CMAKE_BINARY_DIR}/bin" VARLMON_SRC="${CMAKE_SOURCE_DIR}")
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

# varlmon_discover_tests(<target> <labels...>): registers the cases of a GoogleTest program
# with CTest, each carrying all the given labels (gtest_discover_tests itself would split
# a list of labels among its properties).
function(varlmon_discover_tests target)
  gtest_discover_tests(${target} TEST_LIST ${target}_cases DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  set(labels "${ARGN}")
  file(WRITE ${include} "if(${target}_cases)\n"
    "  set_tests_properties(\${${target}_cases} PROPERTIES LABELS \"${labels}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

function(varlmon_add_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS;SYSTEM;NAMED_TYPES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/test_*.cpp)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    set(target ${folder}_${name})
    varlmon_test_program(${target} ${src} LIBS ${ARG_LIBS})
    varlmon_test_label(label ${name} ARG_SYSTEM)
    if(label STREQUAL "unit")
      varlmon_check_unit_source(${src})
    endif()
    if(name IN_LIST ARG_NAMED_TYPES)
      set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_tests.cmake)
      file(WRITE ${include}
        "set(TEST_EXECUTABLE [[${CMAKE_BINARY_DIR}/tests/${target}]])\n"
        "set(TEST_WORKING_DIR [[${CMAKE_CURRENT_BINARY_DIR}]])\n"
        "set(TEST_TIMEOUT 300)\n"
        "set(TEST_LABELS ${label})\n"
        "include([[${CMAKE_SOURCE_DIR}/cmake/gtest_named_types.cmake]])\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
    else()
      varlmon_discover_tests(${target} ${label})
    endif()
  endforeach()
endfunction()

