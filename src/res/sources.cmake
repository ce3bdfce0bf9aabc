list(APPEND OSTRANA_CORE_SOURCES
)
list(APPEND OSTRANA_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dialog_function.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_mode_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_result.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menus.cpp
)
