# Replaces every line "{{ quorix-cli ARGS }}" of the Markdown files under DOCS by what CLI prints
# for ARGS. Run with cmake -DCLI=... -DDOCS=... -DHOME=... [-DNO_PICTURES=ON] -P insert_cli_help.cmake.
# HOME is the per-user folder the program may log into while it runs (never the builder's own).
# NO_PICTURES (a build without the desktop program, which takes the pictures): every picture line
# "![What it shows](img/FILE)" becomes a note naming the picture, so the chapters still build.

set(ENV{QUORIX_HOME} "${HOME}")
file(MAKE_DIRECTORY "${HOME}")
file(GLOB_RECURSE pages "${DOCS}/*.md")
foreach(page IN LISTS pages)
  file(READ "${page}" text)
  if(NO_PICTURES)
    string(REGEX REPLACE "!\\[([^]\n]*)\\]\\(img/[^)\n]*\\)"
                         "*(Picture: \\1. It is made by builds that have the desktop program.)*" text "${text}")
  endif()
  string(REGEX MATCHALL "{{ quorix-cli [^}\n]* }}" calls "${text}")
  if(NOT calls)
    if(NO_PICTURES)
      file(WRITE "${page}" "${text}")
    endif()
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
