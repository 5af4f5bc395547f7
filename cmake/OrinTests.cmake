# How a test declares what it is, so that a CI leg can pick its tests by
# label (`ctest -L sanitize`) instead of by a list of names kept elsewhere.
# Every test carries labels from this set; configuring fails for a test
# without one (orin_check_test_labels, called last in tests/).
#
#   cpu       needs no GL context
#   gl        needs a GL context (Mesa's llvmpipe)
#   shader    checks what shaders compute: values or pictures against the
#             formulas or recorded frames
#   perf      counts the GL calls and heap allocations of a frame (replaces
#             operator new, which the address sanitizer must own)
#   script    checks a shell script of the project
#   slow      a test of its own takes a minute or more on llvmpipe
#   window    opens a window on a virtual X display (xvfb-run, GLX on
#             llvmpipe): the Linux leg runs it, the sanitizer leg does not
#   sanitize  the sanitizer leg runs it: C++ behaviour, whose code the
#             sanitizers instrument (shader work runs in llvmpipe's
#             uninstrumented code, so shader checks stay out)
#   threads   the ThreadSanitizer leg (scripts/clang-leg.sh) runs it: the
#             code that runs threads (the worker queues, decoding ahead and
#             writing behind, the tools that use them) and its tests
set(ORIN_TEST_LABELS cpu gl shader perf script slow window sanitize threads)

# Builds every test the sanitizer leg runs, and only those.
if(NOT TARGET orin_sanitize_tests)
  add_custom_target(orin_sanitize_tests)
endif()

function(_orin_check_labels what labels)
  if(NOT labels)
    message(FATAL_ERROR "${what} has no LABELS: give it labels from: ${ORIN_TEST_LABELS}")
  endif()
  foreach(label IN LISTS labels)
    if(NOT label IN_LIST ORIN_TEST_LABELS)
      message(FATAL_ERROR "${what}: unknown test label '${label}' (known: ${ORIN_TEST_LABELS})")
    endif()
  endforeach()
endfunction()

# Labels every test a GoogleTest executable holds, links it with the test
# support (tests/support: fixtures, helpers, GL release watch), and puts
# it under orin_sanitize_tests when it carries "sanitize".
#   orin_gtest_labels(<target> LABELS <label>...)
# Call it after gtest_discover_tests(<target> ...). gtest_discover_tests
# cannot pass a list as one property value, so the labels are set by a
# script CTest runs after the discovered tests are added.
function(orin_gtest_labels target)
  cmake_parse_arguments(ARG "" "" "LABELS" ${ARGN})
  _orin_check_labels("test program ${target}" "${ARG_LABELS}")
  set_property(TARGET ${target} PROPERTY ORIN_TEST_LABELS "${ARG_LABELS}")
  if(TARGET orin_test_support)
    target_link_libraries(${target} PRIVATE orin_test_support)
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
  file(WRITE "${script}"
    "if(DEFINED ${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  if("sanitize" IN_LIST ARG_LABELS)
    add_dependencies(orin_sanitize_tests ${target})
  endif()
endfunction()

# add_test with labels: orin_add_test(NAME <name> LABELS <label>... COMMAND ...)
# NEEDS names targets the command runs, built for the sanitizer leg too.
function(orin_add_test)
  cmake_parse_arguments(ARG "" "NAME" "LABELS;NEEDS;COMMAND" ${ARGN})
  _orin_check_labels("test ${ARG_NAME}" "${ARG_LABELS}")
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND})
  set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${ARG_LABELS}")
  # A test's properties can be read only in its own folder: the check below
  # goes by this list.
  set_property(GLOBAL APPEND PROPERTY ORIN_LABELLED_TESTS "${ARG_NAME}")
  if("sanitize" IN_LIST ARG_LABELS AND ARG_NEEDS)
    add_dependencies(orin_sanitize_tests ${ARG_NEEDS})
  endif()
endfunction()

# Fails configuring when a test program or a test below `directory` has no
# labels: a GoogleTest executable not passed to orin_gtest_labels, or an
# add_test without LABELS.
function(orin_check_test_labels directory)
  get_property(tests DIRECTORY "${directory}" PROPERTY TESTS)
  get_property(labelled GLOBAL PROPERTY ORIN_LABELLED_TESTS)
  foreach(test IN LISTS tests)
    if(NOT test IN_LIST labelled)
      message(FATAL_ERROR "test ${test} (in ${directory}) has no labels: declare it with orin_add_test")
    endif()
  endforeach()
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(type STREQUAL "EXECUTABLE" AND libraries MATCHES "GTest::")
      get_target_property(labels ${target} ORIN_TEST_LABELS)
      if(NOT labels)
        message(FATAL_ERROR "test program ${target} (in ${directory}) has no labels: call orin_gtest_labels")
      endif()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    orin_check_test_labels("${subdirectory}")
  endforeach()
endfunction()
