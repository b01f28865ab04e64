# Writes the qelmdump(1) manual page from the program's own help, so the page
# says what the installed program says: the synopsis from `qelmdump --help`,
# one subsection per command from `qelmdump COMMAND --help`.
#
#   cmake -DQELMDUMP=path/to/qelmdump -DVERSION=1.2.3.4 -DSUMMARY="..." \
#         -DOUTPUT=qelmdump.1 -P ManPage.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var QELMDUMP VERSION SUMMARY OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ManPage.cmake needs -D${var}=...")
  endif()
endforeach()

# Runs qelmdump with the given arguments; its standard output lands in `out`.
function(run_qelmdump out)
  execute_process(COMMAND ${QELMDUMP} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qelmdump ${ARGN} exited with ${rc}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The help text as a list of lines, already in troff's terms: a backslash is
# written \e, and a hyphen that starts an option (--format) is the minus sign
# \-, so that the option can be copied from the page. Semicolons and square
# brackets would upset CMake's lists and travel as placeholders until
# `roff_line` puts them back.
function(help_lines out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|[^A-Za-z0-9\\])--([A-Za-z])" "\\1\\\\-\\\\-\\2" text "${text}")
  string(REGEX REPLACE "(^|[^A-Za-z0-9\\-])-([A-Za-z])" "\\1\\\\-\\2" text "${text}")
  string(REPLACE ";" "@SEMICOLON@" text "${text}")
  string(REPLACE "[" "@OPEN@" text "${text}")
  string(REPLACE "]" "@CLOSE@" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# One line of help as a line of troff input: a line that begins with a dot or
# an apostrophe would be read as a request, so it is guarded with \&.
function(roff_line out line)
  string(REPLACE "@SEMICOLON@" ";" line "${line}")
  string(REPLACE "@OPEN@" "[" line "${line}")
  string(REPLACE "@CLOSE@" "]" line "${line}")
  if(line MATCHES "^[.']")
    set(line "\\&${line}")
  endif()
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

# A block of help as troff: running text is filled, a blank line starts a new
# paragraph, and indented lines (tables of formats, lists) keep their layout.
# `list_name` names the list (passed by name so that blank lines survive).
function(roff_body out list_name)
  set(roff "")
  set(verbatim FALSE)
  foreach(line IN LISTS ${list_name})
    roff_line(line "${line}")
    if(line MATCHES "^ ")
      if(NOT verbatim)
        string(APPEND roff ".nf\n")
        set(verbatim TRUE)
      endif()
    elseif(verbatim)
      string(APPEND roff ".fi\n")
      set(verbatim FALSE)
    endif()
    if(line STREQUAL "")
      string(APPEND roff ".PP\n")
    else()
      string(APPEND roff "${line}\n")
    endif()
  endforeach()
  if(verbatim)
    string(APPEND roff ".fi\n")
  endif()
  set(${out} "${roff}" PARENT_SCOPE)
endfunction()

run_qelmdump(top --help)
help_lines(top_lines "${top}")

# The top help: a usage line, "Commands:" with one indented line per command,
# then the closing paragraphs.
set(synopsis "")
set(commands "")
set(closing "")
set(part usage)
foreach(line IN LISTS top_lines)
  if(part STREQUAL "usage" AND line STREQUAL "Commands:")
    set(part commands)
  elseif(part STREQUAL "commands" AND line MATCHES "^  qelmdump (.*)$")
    set(call "${CMAKE_MATCH_1}")
    roff_line(call "${call}")
    string(APPEND synopsis "\\fBqelmdump\\fR ${call}\n")
    if(call MATCHES "^([a-z]+)")
      list(APPEND commands "${CMAKE_MATCH_1}")
    endif()
  elseif(part STREQUAL "commands" AND line STREQUAL "")
    set(part closing)
  elseif(part STREQUAL "closing")
    list(APPEND closing "${line}")
  endif()
endforeach()
if(NOT commands)
  message(FATAL_ERROR "qelmdump --help lists no command")
endif()
roff_body(description closing)

set(page ".TH QELMDUMP 1 \"\" \"qelmview ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\nqelmdump \\- ${SUMMARY}\n")
string(APPEND page ".SH SYNOPSIS\n.nf\n${synopsis}.fi\n")
string(APPEND page ".SH DESCRIPTION\n${description}")
string(APPEND page ".SH COMMANDS\n")
foreach(command IN LISTS commands)
  run_qelmdump(help ${command} --help)
  help_lines(lines "${help}")
  # "usage: qelmdump COMMAND ARGS", a blank line, then the description.
  list(POP_FRONT lines usage)
  if(NOT usage MATCHES "^usage: qelmdump (.*)$")
    message(FATAL_ERROR "qelmdump ${command} --help does not start with its usage")
  endif()
  roff_line(call "${CMAKE_MATCH_1}")
  list(POP_FRONT lines blank)
  roff_body(body lines)
  string(APPEND page ".SS\n\\fBqelmdump\\fR ${call}\n${body}")
endforeach()

# Whole or not at all: a failed run leaves no half-written page behind.
file(WRITE "${OUTPUT}.tmp" "${page}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
