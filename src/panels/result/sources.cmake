list(APPEND OSTRANA_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/histogram_bins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/info_fields.cpp
)
list(APPEND OSTRANA_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/file_info_dlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/region_row_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/result_dlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tab_histogram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tab_list.cpp
)
