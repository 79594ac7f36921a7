# Replays every input that once crashed a reader, in the normal test build; included
# from the root CMakeLists.txt so that it does not need the fuzz build.
add_executable(fuzz_regression_tests ${CMAKE_CURRENT_LIST_DIR}/regressions_test.cpp)
target_compile_definitions(fuzz_regression_tests PRIVATE
  SMSKEEP_FUZZ_REGRESSIONS_DIR="${CMAKE_CURRENT_LIST_DIR}/regressions")
target_link_libraries(fuzz_regression_tests PRIVATE formats formats_test_support GTest::gtest_main)
gtest_discover_tests(fuzz_regression_tests DISCOVERY_MODE PRE_TEST)
