# cmake -DGZIP=gzip -DIN=FILE -DOUT=FILE.gz -P gzip_file.cmake: compresses as Debian wants it
# (-9, no name or time stamp inside, so the same input gives the same bytes).
get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND "${GZIP}" -9nc "${IN}" OUTPUT_FILE "${OUT}.part" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${IN} failed")
endif()
file(RENAME "${OUT}.part" "${OUT}")
