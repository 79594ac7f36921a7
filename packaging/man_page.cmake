# Writes a command line's manual page from its own --help, gzipped as Debian wants
# manual pages (-9, no name or time in the header), so that the page never says other
# than the program does.
#
#   cmake -DPROGRAM=<built program> -DNAME=chatledger-cli -DSUMMARY="..." -DSEE_ALSO=chatledger
#         -DOUT=<file.1.gz> -P man_page.cmake
#
# The help's last paragraph names the places this very run uses ("Store used without
# --store: ..."): true on the terminal, but of the build machine, so the page leaves it
# out; the help's own text before it states the rule.
foreach(var PROGRAM NAME SUMMARY SEE_ALSO OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "man_page.cmake needs -D${var}=")
  endif()
endforeach()

# The build tree's program would name the build tree as its data folder; no place
# outside it is touched by --help.
execute_process(COMMAND "${PROGRAM}" --help RESULT_VARIABLE result OUTPUT_VARIABLE help ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${result}): ${errors}")
endif()
execute_process(COMMAND "${PROGRAM}" --version RESULT_VARIABLE result OUTPUT_VARIABLE version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR NOT version MATCHES "^${NAME} [0-9]")
  message(FATAL_ERROR "${PROGRAM} --version gave '${version}'")
endif()

string(REGEX MATCH "^usage: ${NAME} ([^\n]*)\n" usage "${help}")
if(NOT usage)
  message(FATAL_ERROR "${NAME} --help does not begin with its usage line")
endif()
set(arguments "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^usage: [^\n]*\n\n?" "" body "${help}")
string(REGEX REPLACE "\n[A-Z][a-z]+ used without --[^\n]*" "" kept "${body}")
if(kept STREQUAL body)
  message(FATAL_ERROR "${NAME} --help no longer names the places it uses; update man_page.cmake")
endif()
string(REGEX REPLACE "\n\n\n+" "\n\n" kept "${kept}")

# roff: a backslash is written \e, a minus sign \-, and a line must not begin with a
# control character.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
roff_text(arguments "${arguments}")
roff_text(kept "${kept}")
roff_text(summary "${SUMMARY}")
string(TOUPPER "${NAME}" title)
string(TIMESTAMP date "%Y-%m-%d" UTC)

set(page ".TH ${title} 1 \"${date}\" \"${version}\" \"User Commands\"
.SH NAME
${NAME} \\- ${summary}
.SH SYNOPSIS
.B ${NAME}
${arguments}
.SH DESCRIPTION
.nf
${kept}.fi
.SH SEE ALSO
.BR ${SEE_ALSO} (1)
")
string(REGEX REPLACE "\\.gz$" "" plain "${OUT}")
file(WRITE "${plain}" "${page}")
execute_process(COMMAND gzip -9nf "${plain}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip ${plain} failed: ${result}")
endif()
