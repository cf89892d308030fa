# Tests of the message dialog, the failure dialog and the flat dialog button. They share one
# executable with a main of their own that creates the QApplication.
corvina_add_gtest(forms_dialog_tests QT_MAIN
  SOURCES
    ModalSpeedButtonTest.cpp
    MsgDlgLayoutTest.cpp
    MsgDlgResultTest.cpp
    InfoDlgTest.cpp
    TitleDragTest.cpp
  LIBS corvina_forms corvina_fonts Qt6::Test)
# Mouse events of QTest take the window system's road (through the native window, as a real
# mouse does) rather than going straight to the widget.
target_compile_definitions(forms_dialog_tests PRIVATE QTEST_QPA_MOUSE_HANDLING)

# Not a test: shows one dialog for a look by eye and prints the answer.
add_executable(forms_dialog_demo DialogDemo.cpp)
corvina_target(forms_dialog_demo)
target_link_libraries(forms_dialog_demo PRIVATE corvina_forms corvina_fonts)
