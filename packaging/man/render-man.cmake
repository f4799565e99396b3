# Turns a manual page written in a light format into a compressed roff page, with the program's
# own --help as its option list so that the page and --help cannot disagree.
#
#   cmake -DSOURCE=page.txt -DPROGRAM=/path/to/program -DOUTPUT=page.1 -DVERSION=1.2.3 -P render-man.cmake
#
# The format, line by line:
#   first line           NAME SECTION "MANUAL TITLE" [lines]   (the page header; "lines" keeps each
#                        text line a line of its own, for text written without spaces, which roff
#                        cannot break, such as Chinese)
#   # HEADING            a section;  ## HEADING  a subsection
#   : TERM               a tagged paragraph: TERM in bold, the following lines indented under it
#   - text               a bulleted item
#       text             (four spaces) a literal block, shown as written
#   @HELP@               the program's --help output, as a literal block
#   empty line           ends a paragraph
# In running text, `code` is set in bold.
cmake_minimum_required(VERSION 3.20)

foreach(var SOURCE PROGRAM OUTPUT VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "render-man: -D${var}=… is required")
  endif()
endforeach()

# Splits text into the variables PREFIX_0, PREFIX_1, … and PREFIX_count, without CMake's list
# rules (which split at ";" and join lines across unbalanced brackets).
function(split_lines text prefix)
  set(n 0)
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" nl)
    if(nl EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${nl} line)
      math(EXPR rest "${nl} + 1")
      string(SUBSTRING "${text}" ${rest} -1 text)
    endif()
    set(${prefix}_${n} "${line}" PARENT_SCOPE)
    math(EXPR n "${n} + 1")
  endwhile()
  set(${prefix}_count ${n} PARENT_SCOPE)
endfunction()

# Escapes text for roff: backslashes, dashes (so options stay plain ASCII when copied), and a
# leading dot or apostrophe that would read as a request.
function(roff_escape text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(roff_text text out)
  roff_escape("${text}" text)
  string(REGEX REPLACE "`([^`]*)`" "\\\\fB\\1\\\\fR" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The help is printed with a neutral home, so defaults under it read "~/…" instead of naming the
# build machine's folders.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME --unset=XDG_CONFIG_HOME "HOME=~" ${PROGRAM} --help
  OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "render-man: ${PROGRAM} --help failed (${status})")
endif()
set(help_block ".PP\n.nf\n")
split_lines("${help}" help)
math(EXPR last "${help_count} - 1")
foreach(i RANGE ${last})
  roff_escape("${help_${i}}" text)
  string(APPEND help_block "${text}\n")
endforeach()
string(APPEND help_block ".fi\n")

file(READ ${SOURCE} source)
split_lines("${source}" src)
if(NOT src_0 MATCHES "^([^ ]+) ([0-9]) \"([^\"]*)\"( lines)?$")
  message(FATAL_ERROR "render-man: ${SOURCE}: the first line must be NAME SECTION \"MANUAL TITLE\" [lines]")
endif()
string(TOUPPER "${CMAKE_MATCH_1}" title)
set(line_end "")
if(CMAKE_MATCH_4)
  set(line_end "\n.br")
endif()
string(TIMESTAMP date "%Y-%m-%d" UTC)
# Left-aligned and without hyphenation: option names stay whole and spaces are not stretched.
set(roff ".TH \"${title}\" \"${CMAKE_MATCH_2}\" \"${date}\" \"Kestrin ${VERSION}\" \"${CMAKE_MATCH_3}\"\n.nh\n.na\n")

set(in_literal FALSE)
set(new_paragraph FALSE)
math(EXPR last "${src_count} - 1")
foreach(i RANGE 1 ${last})
  set(line "${src_${i}}")
  if(line MATCHES "^    (.*)$")
    roff_escape("${CMAKE_MATCH_1}" text)
    if(NOT in_literal)
      string(APPEND roff ".PP\n.RS 4\n.nf\n")
      set(in_literal TRUE)
    endif()
    string(APPEND roff "${text}\n")
    continue()
  endif()
  if(in_literal)
    string(APPEND roff ".fi\n.RE\n")
    set(in_literal FALSE)
    set(new_paragraph TRUE)
  endif()
  if(line STREQUAL "")
    set(new_paragraph TRUE)
  elseif(line MATCHES "^## (.*)$")
    string(APPEND roff ".SS ${CMAKE_MATCH_1}\n")
    set(new_paragraph FALSE)
  elseif(line MATCHES "^# (.*)$")
    string(APPEND roff ".SH ${CMAKE_MATCH_1}\n")
    set(new_paragraph FALSE)
  elseif(line MATCHES "^: (.*)$")
    roff_escape("${CMAKE_MATCH_1}" text)
    string(APPEND roff ".TP\n\\fB${text}\\fR\n")
    set(new_paragraph FALSE)
  elseif(line MATCHES "^- (.*)$")
    roff_text("${CMAKE_MATCH_1}" text)
    string(APPEND roff ".IP \\(bu 2\n${text}${line_end}\n")
    set(new_paragraph FALSE)
  elseif(line STREQUAL "@HELP@")
    string(APPEND roff "${help_block}")
    set(new_paragraph TRUE)
  else()
    roff_text("${line}" text)
    if(new_paragraph)
      string(APPEND roff ".PP\n")
      set(new_paragraph FALSE)
    endif()
    string(APPEND roff "${text}${line_end}\n")
  endif()
endforeach()
if(in_literal)
  string(APPEND roff ".fi\n.RE\n")
endif()

file(WRITE ${OUTPUT} "${roff}")
execute_process(COMMAND gzip -9 -n -f ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "render-man: gzip ${OUTPUT} failed")
endif()
