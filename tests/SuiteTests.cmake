# Run by ctest before it runs tests: lists the tests of one test program and
# registers one ctest entry per test for the suites named in SPLIT (long
# ones, and those whose tests need a process of their own), so that ctest -j
# still spreads the work, and one per suite (all its tests in one process)
# for the suites named in XVFB_RUN and SERIAL. The program's other suites run
# in its AllInOneProcess entry (tests/CMakeLists.txt).
#
# Suites named in XVFB_RUN (a list) share the lock "xvfb-run", so that ctest
# never runs two of them at once; those named in SERIAL run with nothing
# beside them.
#
# Split suites named in OFFLINE run through OFFLINE_RUNNER, in a network
# namespace of their own.
#
# Set by the including file: PROGRAM, PREFIX, SPLIT, XVFB_RUN, SERIAL and OFFLINE (lists), OFFLINE_RUNNER, WORKDIR,
# SOURCE_DIR, INCLUDER (the file that sets these) and TESTS_FILE (where the
# entries are kept between runs).

if(NOT EXISTS "${PROGRAM}")
  add_test("${PREFIX}NOT_BUILT" "${PREFIX}NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${TESTS_FILE}" OR NOT "${TESTS_FILE}" IS_NEWER_THAN "${PROGRAM}"
   OR NOT "${TESTS_FILE}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
   OR NOT "${TESTS_FILE}" IS_NEWER_THAN "${INCLUDER}")
  execute_process(
    COMMAND "${PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKDIR}"
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE status
    TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "listing the tests of ${PROGRAM} failed (${status}):\n${listing}")
  endif()

  # "Suite." lines, each followed by "  Test" lines; either may end in a
  # "  # GetParam() = ..." note.
  set(script "")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "  #.*$" "" line "${line}")
    set(name "")
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(FIND SPLIT "${suite}" split)
      list(FIND XVFB_RUN "${suite}" xvfb)
      list(FIND SERIAL "${suite}" serial)
      if(split EQUAL -1 AND (NOT xvfb EQUAL -1 OR NOT serial EQUAL -1))
        set(name "${suite}")
        set(filter "${suite}.*")
      endif()
    elseif(line MATCHES "^  ([^ ]+)$" AND NOT split EQUAL -1)
      set(name "${suite}.${CMAKE_MATCH_1}")
      set(filter "${name}")
    endif()
    if(name)
      set(lock "")
      list(FIND XVFB_RUN "${suite}" xvfb)
      if(NOT xvfb EQUAL -1)
        set(lock " RESOURCE_LOCK xvfb-run")
      endif()
      list(FIND SERIAL "${suite}" serial)
      if(NOT serial EQUAL -1)
        set(lock " RUN_SERIAL TRUE")
      endif()
      set(runner "")
      list(FIND OFFLINE "${suite}" offline)
      if(NOT offline EQUAL -1)
        set(runner "[==[${OFFLINE_RUNNER}]==] ")
      endif()
      string(APPEND script
        "add_test([==[${PREFIX}${name}]==] ${runner}[==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${PREFIX}${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
        " ENVIRONMENT [==[SOLVANE_SOURCE_DIR=${SOURCE_DIR}]==]${lock})\n")
    endif()
  endforeach()
  file(WRITE "${TESTS_FILE}" "${script}")
endif()

include("${TESTS_FILE}")
