# The version the programs print (--version) and the package carries: the project's version and
# the commit the build was configured from.
#
#   QUORIX_BUILD_COMMIT   "git describe --always --dirty --tags" of the source tree (e.g. "38aded5",
#                         "v0.1.0-3-g38aded5-dirty"); "unknown" without git or outside a checkout
#                         (a source tarball), or QUORIX_BUILD_COMMIT given on the cmake command line
#   target quorix_version a header <quorix_version.h> with kPackageVersion, kBuildCommit and
#                         kVersionLine ("0.1.0 (commit 38aded5)")
#
# Read when CMake configures. So that a new commit is not missed, the configure step depends on
# the checkout's HEAD and the branch it names: a commit or checkout makes the next build configure
# again (seconds) and recompile the two main.cpp files that include the header.

set(QUORIX_BUILD_COMMIT "" CACHE STRING "Commit text printed by --version (empty: git describe at configure time)")
set(quorix_commit "${QUORIX_BUILD_COMMIT}")
if(quorix_commit STREQUAL "")
  set(quorix_commit "unknown")
  find_package(Git QUIET)
  if(GIT_FOUND)
    # Only a checkout of these sources counts, not another repository the folder happens to sit in.
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --show-toplevel
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE toplevel OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT toplevel STREQUAL "")
      file(REAL_PATH "${toplevel}" toplevel)
    endif()
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" source_dir)
  endif()
  if(GIT_FOUND AND toplevel STREQUAL source_dir)
    execute_process(COMMAND "${GIT_EXECUTABLE}" describe --always --dirty --tags
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND NOT described STREQUAL "")
      set(quorix_commit "${described}")
      # Configure again when HEAD moves: HEAD itself (a checkout) and the file of its branch (a
      # commit; a packed branch has none, then only a checkout is noticed).
      execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --absolute-git-dir --git-common-dir
                              --symbolic-full-name HEAD
                      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                      OUTPUT_VARIABLE dirs OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      string(REPLACE "\n" ";" dirs "${dirs}")
      list(LENGTH dirs n)
      if(n EQUAL 3)
        list(GET dirs 0 git_dir)
        list(GET dirs 1 common_dir)
        list(GET dirs 2 branch)
        if(NOT IS_ABSOLUTE "${common_dir}")
          set(common_dir "${PROJECT_SOURCE_DIR}/${common_dir}")
        endif()
        set(watched "${git_dir}/HEAD")
        if(branch MATCHES "^refs/" AND EXISTS "${common_dir}/${branch}")
          list(APPEND watched "${common_dir}/${branch}")
        endif()
        foreach(f IN LISTS watched)
          if(EXISTS "${f}")
            set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${f}")
          endif()
        endforeach()
      endif()
    endif()
  endif()
endif()
set(QUORIX_COMMIT_TEXT "${quorix_commit}")
set(QUORIX_VERSION_LINE "${PROJECT_VERSION} (commit ${quorix_commit})")
message(STATUS "Quorix ${QUORIX_VERSION_LINE}")

set(quorix_version_dir "${PROJECT_BINARY_DIR}/generated")
# configure_file writes only when the text changed, so an unchanged commit recompiles nothing.
configure_file("${CMAKE_CURRENT_LIST_DIR}/quorix_version.h.in" "${quorix_version_dir}/quorix_version.h" @ONLY)
add_library(quorix_version INTERFACE)
target_include_directories(quorix_version INTERFACE "${quorix_version_dir}")
