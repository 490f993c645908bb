include(GoogleTest)

# One GoogleTest executable per test folder, made of every *.cpp in it; each test case becomes a
# ctest test of its own.
function(dfnsphere_add_test_suite name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} dfnsphere_test_common GTest::gtest_main GTest::gmock)
  dfnsphere_set_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endfunction()
