# The Python module `ostrana`: the package folder src/python/ostrana and its native part
# _ostrana (pybind11), which runs ostrana-cli's jobs from its own sources. Built by default where
# pybind11 and Python's headers are installed (scripts/setup installs them); the package is put
# together in BUILD/python, so that PYTHONPATH=BUILD/python imports it from the build tree.
# Not in a sanitizer build: a Python without AddressSanitizer cannot load such a module.
# Debian's Python, whose packages (NumPy, pandas, Dask) the module is used with, before any other
# on the PATH.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 COMPONENTS Interpreter Development.Module)
find_package(pybind11 CONFIG QUIET)
if(OSTRANA_SANITIZE OR NOT Python3_FOUND OR NOT pybind11_FOUND)
  if(NOT OSTRANA_SANITIZE)
    message(STATUS "pybind11 or Python's headers are not installed: the Python module is not built")
  endif()
  return()
endif()

set(OSTRANA_PYTHON_DIR ${CMAKE_BINARY_DIR}/python/ostrana)
set(cli_parts ${OSTRANA_CLI_SOURCES})
list(FILTER cli_parts EXCLUDE REGEX "ostrana_cli\\.cpp$")
pybind11_add_module(ostrana_python MODULE ${CMAKE_CURRENT_LIST_DIR}/module.cpp ${cli_parts})
target_link_libraries(ostrana_python PRIVATE ostrana_core)
set_target_properties(ostrana_python PROPERTIES OUTPUT_NAME _ostrana LIBRARY_OUTPUT_DIRECTORY ${OSTRANA_PYTHON_DIR})
# The core goes into a shared object here. Without semantic interposition the compiler still
# inlines the core's own functions into each other as it does for the programs.
set_target_properties(ostrana_core PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_compile_options(ostrana_core PRIVATE -fno-semantic-interposition)

file(GLOB OSTRANA_PYTHON_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/ostrana/*.py)
set(OSTRANA_PYTHON_FILES)
foreach(source ${OSTRANA_PYTHON_SOURCES})
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${OSTRANA_PYTHON_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${OSTRANA_PYTHON_DIR}/${name}
    DEPENDS ${source})
  list(APPEND OSTRANA_PYTHON_FILES ${OSTRANA_PYTHON_DIR}/${name})
endforeach()
add_custom_target(ostrana_python_files ALL DEPENDS ${OSTRANA_PYTHON_FILES})
add_dependencies(ostrana_python ostrana_python_files)
# Installed with the programs (scripts/run builds the window program, which brings it).
add_dependencies(ostrana ostrana_python)

# Debian's place for a package's Python modules; another prefix than /usr needs its folder on
# PYTHONPATH (or OSTRANA_PYTHON_INSTALL_DIR set to the site's).
set(OSTRANA_PYTHON_INSTALL_DIR lib/python3/dist-packages CACHE STRING
  "Where cmake --install puts the Python module, relative to the prefix")
install(TARGETS ostrana_python LIBRARY DESTINATION ${OSTRANA_PYTHON_INSTALL_DIR}/ostrana)
install(FILES ${OSTRANA_PYTHON_SOURCES} DESTINATION ${OSTRANA_PYTHON_INSTALL_DIR}/ostrana)

if(OSTRANA_TESTS)
  # pytest over the built package, against the built ostrana-cli; its temporary files in the
  # build tree, never in /tmp.
  add_test(NAME python.module
    COMMAND ${Python3_EXECUTABLE} -m pytest -q -p no:cacheprovider --basetemp=${CMAKE_BINARY_DIR}/python-test-tmp
          ${CMAKE_SOURCE_DIR}/tests/python)
  set_tests_properties(python.module PROPERTIES LABELS python
    ENVIRONMENT "PYTHONPATH=${CMAKE_BINARY_DIR}/python;OSTRANA_CLI=$<TARGET_FILE:ostrana-cli>;OSTRANA_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data;PYTHONDONTWRITEBYTECODE=1")
endif()
