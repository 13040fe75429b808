# Replaces every line "{{ quorix-cli ARGS }}" of the Markdown files under DOCS by what CLI prints
# for ARGS. Run with cmake -DCLI=... -DDOCS=... -DHOME=... -P insert_cli_help.cmake.
# HOME is the per-user folder the program may log into while it runs (never the builder's own).

set(ENV{QUORIX_HOME} "${HOME}")
file(MAKE_DIRECTORY "${HOME}")
file(GLOB_RECURSE pages "${DOCS}/*.md")
foreach(page IN LISTS pages)
  file(READ "${page}" text)
  string(REGEX MATCHALL "{{ quorix-cli [^}\n]* }}" calls "${text}")
  if(NOT calls)
    continue()
  endif()
  list(REMOVE_DUPLICATES calls)
  foreach(call IN LISTS calls)
    string(REGEX REPLACE "^{{ quorix-cli (.*) }}$" "\\1" arguments "${call}")
    separate_arguments(arguments UNIX_COMMAND "${arguments}")
    execute_process(COMMAND "${CLI}" ${arguments}
      OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${page}: quorix-cli ${arguments} failed (${status}): ${errors}")
    endif()
    string(REGEX REPLACE "\n+$" "" output "${output}")
    string(REPLACE "${call}" "${output}" text "${text}")
  endforeach()
  file(WRITE "${page}" "${text}")
endforeach()
