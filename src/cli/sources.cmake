# ostrana-cli: the command-line counter. It needs the Qt-free core, the bitmap loader and Qt Gui
# (for the image reader), no windows.
add_executable(ostrana-cli
  ${CMAKE_CURRENT_LIST_DIR}/cli_batch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli_job.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli_messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ostrana_cli.cpp
)
target_link_libraries(ostrana-cli PRIVATE ostrana_loader ostrana_core Qt6::Gui)

# The benchmark of bench/cli_bench.cpp starts this program; it is defined later by the
# top level, so the hookup waits until the end of the directory.
function(ostrana_cli_hook_bench)
  if(TARGET cli_bench)
    add_dependencies(cli_bench ostrana-cli)
    target_compile_definitions(cli_bench PRIVATE OSTRANA_CLI_PATH="$<TARGET_FILE:ostrana-cli>")
  endif()
endfunction()
cmake_language(DEFER CALL ostrana_cli_hook_bench)
