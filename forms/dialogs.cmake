# The message dialog (ShowMsgDlg) and the failure dialog (ShowInfoDlg), with the small controls
# only they use.
target_sources(corvina_forms PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DialogLook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DialogLook.h
  ${CMAKE_CURRENT_LIST_DIR}/DialogText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DialogText.h
  ${CMAKE_CURRENT_LIST_DIR}/ModalSpeedButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModalSpeedButton.h
  ${CMAKE_CURRENT_LIST_DIR}/f_Info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_Info.h
  ${CMAKE_CURRENT_LIST_DIR}/f_MsgDlgBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_MsgDlgBox.h
)
target_link_libraries(corvina_forms PUBLIC corvina_artwork corvina_buttons corvina_shadow Qt6::Gui)
