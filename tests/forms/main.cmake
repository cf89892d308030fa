corvina_add_gtest(forms_main_tests
  SOURCES MainWindowTest.cpp ${CMAKE_SOURCE_DIR}/tests/support/QtTestMain.cpp
  LIBS corvina_forms corvina_lines corvina_test_support PkgConfig::HTTPLIB)
