# The fiscal operations against the register model on the simulated clock.
add_executable(vellnorda_operations_tests
  ${CMAKE_CURRENT_LIST_DIR}/operations_check_print_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operations_cash_reports_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operations_service_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operations_reentry_test.cpp
)
target_link_libraries(vellnorda_operations_tests PRIVATE
  vellnorda_driver vellnorda_sim vellnorda_emulator_model vellnorda_emulator_inprocess GTest::gtest_main)
gtest_discover_tests(vellnorda_operations_tests PROPERTIES LABELS sanitize)
