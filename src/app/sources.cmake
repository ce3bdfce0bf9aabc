list(APPEND OSTRANA_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/analysis_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/buffers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_reporter.cpp
)
list(APPEND OSTRANA_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/about_dlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/child_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/histogram_doc.h
  ${CMAKE_CURRENT_LIST_DIR}/main_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ostrana_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ostrana_doc.h
)
