# The version both programs print: the project's version and, when built from a git checkout,
# the commit. A tarball without .git, or a machine without git, gets the version alone.
set(WORKBENCH_COMMIT "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${CMAKE_SOURCE_DIR}/.git")
  execute_process(
    COMMAND "${GIT_EXECUTABLE}" -C "${CMAKE_SOURCE_DIR}" rev-parse --short=12 HEAD
    OUTPUT_VARIABLE WORKBENCH_COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_result ERROR_QUIET)
  if(NOT git_result EQUAL 0)
    set(WORKBENCH_COMMIT "")
  endif()
  # A new commit or checkout reconfigures, so that --version never names an older commit: HEAD
  # moves on a checkout, the branch's ref file on a commit (when packed, only HEAD is watched).
  execute_process(
    COMMAND "${GIT_EXECUTABLE}" -C "${CMAKE_SOURCE_DIR}" symbolic-ref -q HEAD
    OUTPUT_VARIABLE git_branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  foreach(git_name HEAD ${git_branch})
    execute_process(
      COMMAND "${GIT_EXECUTABLE}" -C "${CMAKE_SOURCE_DIR}" rev-parse --path-format=absolute --git-path ${git_name}
      OUTPUT_VARIABLE git_file OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE git_result ERROR_QUIET)
    if(git_result EQUAL 0 AND EXISTS "${git_file}" AND NOT IS_DIRECTORY "${git_file}")
      set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_file}")
    endif()
  endforeach()
endif()

configure_file("${CMAKE_SOURCE_DIR}/cmake/ProgramVersion.h.in"
               "${CMAKE_BINARY_DIR}/generated/version/ProgramVersion.h" @ONLY)
add_library(program_version INTERFACE)
target_include_directories(program_version INTERFACE "${CMAKE_BINARY_DIR}/generated")
