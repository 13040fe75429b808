# The man page NAME(1) of a built program, from its --help and --version (help2man), gzipped:
#   cmake -DPROGRAM=PATH -DNAME=quorix-cli -DSUMMARY="one line" -DHELP2MAN=help2man -DGZIP=gzip -DOUT=DIR
#         -DINCLUDE=packaging/NAME.h2m -P make_man_page.cmake   ->  DIR/NAME.1.gz
# INCLUDE holds the sections help2man cannot read from --help (files, environment, see also). For
# quorix-cli the page gets a section COMMANDS with every command's --help as the program prints it.
# The programs run with a scratch per-user folder and without a display.
file(MAKE_DIRECTORY "${OUT}")
set(home "${OUT}/home-${NAME}")
file(REMOVE_RECURSE "${home}")
file(MAKE_DIRECTORY "${home}")
set(run_env "${CMAKE_COMMAND}" -E env "QUORIX_HOME=${home}" "QT_QPA_PLATFORM=offscreen" "LC_ALL=C.UTF-8")

file(READ "${INCLUDE}" include_text)
if(NAME STREQUAL "quorix-cli")
  execute_process(COMMAND ${run_env} "${PROGRAM}" --help OUTPUT_VARIABLE usage RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${PROGRAM} --help failed")
  endif()
  # The command list: the lines "  NAME  summary" after "commands:".
  string(REGEX REPLACE "^.*\ncommands:\n" "" listed "${usage}")
  string(REGEX REPLACE "\n\n.*$" "" listed "${listed}")
  string(REGEX MATCHALL "(^|\n)  [a-z][a-z0-9-]*" commands "${listed}")
  string(APPEND include_text "\n[COMMANDS]\n")
  foreach(command IN LISTS commands)
    string(STRIP "${command}" command)
    execute_process(COMMAND ${run_env} "${PROGRAM}" ${command} --help
                    OUTPUT_VARIABLE help RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${PROGRAM} ${command} --help failed")
    endif()
    # Verbatim text in roff: backslashes and minus signs escaped, every line guarded so that none reads as a
    # request (".", "'") or as a section of the include file ("[...]").
    string(REPLACE "\\" "\\e" help "${help}")
    string(REPLACE "-" "\\-" help "${help}")  # options stay ASCII minus signs, as typed
    string(REGEX REPLACE "\n+$" "" help "${help}")
    string(REPLACE "\n" "\n\\&" help "${help}")
    string(APPEND include_text ".SS \"${command}\"\n.nf\n\\&${help}\n.fi\n")
  endforeach()
endif()
file(WRITE "${OUT}/${NAME}.h2m" "${include_text}")

execute_process(COMMAND ${run_env} "${HELP2MAN}" --no-info --no-discard-stderr --section=1
                        "--name=${SUMMARY}" "--include=${OUT}/${NAME}.h2m" "--output=${OUT}/${NAME}.1" "${PROGRAM}"
                RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "help2man ${NAME} failed: ${errors}")
endif()
# help2man names the page after the program's file; the installed name is NAME either way.
execute_process(COMMAND "${GZIP}" -9nc "${OUT}/${NAME}.1" OUTPUT_FILE "${OUT}/${NAME}.1.gz.part" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${NAME}.1 failed")
endif()
file(RENAME "${OUT}/${NAME}.1.gz.part" "${OUT}/${NAME}.1.gz")
