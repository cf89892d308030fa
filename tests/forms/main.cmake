corvina_add_gtest(forms_main_tests QT_MAIN
  SOURCES MainWindowTest.cpp DownloadRunnerTest.cpp StartControlsTest.cpp
  LIBS corvina_forms corvina_lines corvina_shell corvina_test_servers corvina_test_release)
target_link_libraries(forms_main_tests PRIVATE Qt6::Test)
# Mouse events of QTest take the window system's road, as a real mouse does.
target_compile_definitions(forms_main_tests PRIVATE QTEST_QPA_MOUSE_HANDLING)

# The download flow without widgets.
corvina_add_gtest(forms_flow_tests
  SOURCES DownloadFlowTest.cpp
  LIBS corvina_flow corvina_test_servers corvina_test_release corvina_tool_test_support)
target_compile_definitions(forms_flow_tests PRIVATE CORVINA_NGINX_SERVE="${CORVINA_NGINX_SERVE}")
