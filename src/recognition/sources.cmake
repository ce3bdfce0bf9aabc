list(APPEND OSTRANA_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/primitives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/search_area.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manual_engine.cpp ${CMAKE_CURRENT_LIST_DIR}/auto_engine.cpp
)
list(APPEND OSTRANA_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/progress_dlg.cpp
)
