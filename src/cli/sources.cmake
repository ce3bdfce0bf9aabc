# ostrana-cli: the command-line counter. It needs the Qt-free core only: no Qt, no windows.
file(GLOB OSTRANA_CLI_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
add_executable(ostrana-cli ${OSTRANA_CLI_SOURCES})
target_link_libraries(ostrana-cli PRIVATE ostrana_core)

# The benchmark of bench/cli_bench.cpp starts this program; it is defined later by the
# top level, so the hookup waits until the end of the directory.
function(ostrana_cli_hook_bench)
  foreach(bench cli_bench cli_memory_bench)
    if(TARGET ${bench})
      add_dependencies(${bench} ostrana-cli)
      target_compile_definitions(${bench} PRIVATE OSTRANA_CLI_PATH="$<TARGET_FILE:ostrana-cli>")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL ostrana_cli_hook_bench)
