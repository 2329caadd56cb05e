# orva_test(NAME LABEL area SOURCES ... LIBS ... [ENV k=v ...] [TIMEOUT s] [OWN_MAIN])
# One gtest executable; each test case is registered with ctest under its area label.
# OWN_MAIN: the sources bring main() (for instance to create a QApplication first).
function(orva_test name)
  cmake_parse_arguments(T "OWN_MAIN" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock orva_testkit)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(env "ORVA_PROGRAM_FOLDER=${ORVA_PROGRAM_FOLDER}" "ORVA_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
          "QT_QPA_PLATFORM=offscreen" "SDL_AUDIODRIVER=dummy" ${ORVA_SANITIZER_ENV} ${T_ENV})
  # The discovery script cannot carry a list-valued ENVIRONMENT, so the tests run through env(1).
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${env}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
endfunction()

# Ninja runs a target's moc step again only when one of its recorded inputs changes, so
# a new Q_OBJECT header that arrives through a folder's glob would get no moc (an
# undefined vtable at link time). When a target's source list differs from the one of
# the last configure, its moc step is made to run again.
function(orva_refresh_autogen)
  foreach(t ${ARGN})
    if(TARGET ${t})
      get_target_property(sources ${t} SOURCES)
      get_target_property(bin ${t} BINARY_DIR)
      string(SHA1 digest "${sources}")
      if(NOT "${digest}" STREQUAL "${ORVA_AUTOGEN_${t}}")
        file(REMOVE ${bin}/${t}_autogen/timestamp)
        set(ORVA_AUTOGEN_${t} ${digest} CACHE INTERNAL "")
      endif()
    endif()
  endforeach()
endfunction()
