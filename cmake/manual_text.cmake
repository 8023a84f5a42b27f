# The manual page as plain text, for readers with no man(1): no overstrike,
# no escape sequence, ASCII only.
#   cmake -DGROFF=groff -DSOURCE=page -DOUTPUT=text -P manual_text.cmake
execute_process(COMMAND "${GROFF}" -man -Tascii -P-cbou "${SOURCE}"
                OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff failed on ${SOURCE}: ${status}")
endif()
