# varlmon_add_tests(<folder> LIBS <libs...> [NAMED_TYPES <test_names...>])
# Every tests/<folder>/test_*.cpp becomes one GoogleTest program, linked with the given
# libraries; its cases are registered with CTest one by one.  The tests find the built
# programs through VARLMON_BIN and the committed fixtures through VARLMON_SRC.  The
# programs listed in NAMED_TYPES (e.g. test_contract) hold typed suites with named types
# and are registered by cmake/gtest_named_types.cmake, which keeps those names.
function(varlmon_add_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS;NAMED_TYPES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/test_*.cpp)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    set(target ${folder}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${target} PRIVATE
      VARLMON_BIN="${CMAKE_BINARY_DIR}/bin" VARLMON_SRC="${CMAKE_SOURCE_DIR}")
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    if(name IN_LIST ARG_NAMED_TYPES)
      set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_tests.cmake)
      file(WRITE ${include}
        "set(TEST_EXECUTABLE [[${CMAKE_BINARY_DIR}/tests/${target}]])\n"
        "set(TEST_WORKING_DIR [[${CMAKE_CURRENT_BINARY_DIR}]])\n"
        "set(TEST_TIMEOUT 300)\n"
        "include([[${CMAKE_SOURCE_DIR}/cmake/gtest_named_types.cmake]])\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
    else()
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
    endif()
  endforeach()
endfunction()
include(GoogleTest)
