# Takes the pictures listed in LIST with the desktop program QUORIX, of plates simulated by CLI in
# WORK, into the folder OUT. Run with cmake -DCLI=... -DQUORIX=... -DLIST=... -DWORK=... -DOUT=...
# -P take_screenshots.cmake. The program draws on Qt's offscreen platform: no display is needed.
#
# Each plate is simulated and then analysed once by `quorix-cli analyze --save-project`: the window
# opens the plate's project, so the pictures show the very gates and levels the batch run found.

file(STRINGS "${LIST}" lines REGEX "^[^#]")
set(pictures "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line)
    list(APPEND pictures "${line}")
  endif()
endforeach()
if(NOT pictures)
  return()
endif()

set(ENV{QUORIX_HOME} "${WORK}/home")
set(ENV{QT_QPA_PLATFORM} "offscreen")

# The plates are made anew in every build, so that the pictures show what the programs of this
# build make of them.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# The plate folder of the n-th tab (1, 2, ...), simulated with its own seed and analysed. Its name is
# relative to WORK, where the programs run, so the window shows "DemoPlate" and not the build
# folder's path.
function(demo_plate n out)
  if(n EQUAL 1)
    set(plate "DemoPlate")
  else()
    set(plate "DemoPlate${n}")
  endif()
  if(NOT EXISTS "${WORK}/${plate}/INFO/QuorixCurrent.qprj")
    math(EXPR seed "6 + ${n}")
    execute_process(COMMAND "${CLI}" simulate "${plate}" --wells 96 --seed ${seed}
      WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_QUIET)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "the plate for the manual's pictures could not be simulated (${status})")
    endif()
    execute_process(COMMAND "${CLI}" analyze "${plate}" --save-project
      WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "the plate for the manual's pictures could not be analysed (${status}): ${errors}")
    endif()
  endif()
  set(${out} "${plate}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${OUT}")
foreach(picture IN LISTS pictures)
  separate_arguments(fields UNIX_COMMAND "${picture}")
  list(LENGTH fields count)
  if(count LESS 4)
    message(FATAL_ERROR "screenshots.txt: '${picture}' needs a file, a size, a page and a number of tabs")
  endif()
  list(GET fields 0 file)
  list(GET fields 1 size)
  list(GET fields 2 page)
  list(GET fields 3 tabs)
  set(options "")
  if(count GREATER 4)
    list(SUBLIST fields 4 -1 options)
  endif()
  if(NOT tabs MATCHES "^[1-9]$")
    message(FATAL_ERROR "screenshots.txt: '${picture}': the number of tabs is 1 to 9")
  endif()
  set(plates "")
  foreach(n RANGE 1 ${tabs})
    demo_plate(${n} plate)
    list(APPEND plates "${plate}")
  endforeach()
  set(page_option "")
  if(NOT page STREQUAL "-")
    set(page_option --page "${page}")
  endif()
  execute_process(COMMAND "${QUORIX}" --screenshot "${OUT}/${file}" --size "${size}" ${page_option} ${options}
                          ${plates}
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT EXISTS "${OUT}/${file}")
    message(FATAL_ERROR "quorix --screenshot ${file} (page ${page}) failed (${status}): ${errors}")
  endif()
endforeach()
