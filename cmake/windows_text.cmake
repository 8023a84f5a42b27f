# A text file of the Windows zip: CR LF line ends, as Notepad and `type`
# show them, and the manual page named as the zip holds it (kromatix.txt
# beside the README, not the page's source docs/kromatix.1). With GROFF,
# SOURCE is the manual page, rendered as plain text: no overstrike, no
# escape sequence, ASCII only.
#   cmake -DSOURCE=in -DOUTPUT=out [-DGROFF=groff] -P windows_text.cmake
if(GROFF)
  execute_process(COMMAND "${GROFF}" -man -Tascii -P-cbou "${SOURCE}"
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "groff failed on ${SOURCE}: ${status}")
  endif()
else()
  file(READ "${SOURCE}" text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(REPLACE "docs/kromatix.1" "kromatix.txt" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
