# cmake -DPROGRAM=... -DNAME=... -DINCLUDE=... -DOUTPUT=... -P ManPage.cmake
# Writes OUTPUT (a gzipped man page) with help2man from the program's own
# --help and --version, a COMMANDS section made of each subcommand's --help,
# and the hand-written sections of INCLUDE (files, environment, examples).

foreach(variable PROGRAM NAME INCLUDE OUTPUT HELP2MAN GZIP)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "ManPage.cmake needs -D${variable}=...")
  endif()
endforeach()

# Roff special characters of a help text: backslashes, hyphens and a
# leading dot or quote.
function(roff_escape out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed: ${status}")
endif()

# The paragraph every help ends with (settings, exit status), said once in
# the page's own description.
string(REGEX MATCH "\n\n([^\n]+\n)+$" footer "${help}")

# "Subcommands:" lists one per line, two blanks in front: "  name   what it does".
set(commands "")
string(FIND "${help}" "\nSubcommands:\n" at)
if(at GREATER -1)
  string(SUBSTRING "${help}" ${at} -1 listing)
  string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" names "${listing}")
  foreach(entry IN LISTS names)
    string(STRIP "${entry}" command)
    execute_process(COMMAND "${PROGRAM}" ${command} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${PROGRAM} ${command} --help failed: ${status}")
    endif()
    if(footer)
      string(REPLACE "${footer}" "\n" text "${text}")
    endif()
    string(REGEX REPLACE "\n  -h,--help[^\n]*" "" text "${text}")
    string(REGEX REPLACE "\nOptions:\n(\n|$)" "\n" text "${text}")
    string(REGEX REPLACE "\n+$" "\n" text "${text}")
    # The first line says what the command does; the rest is its usage.
    string(FIND "${text}" "\n" first)
    string(SUBSTRING "${text}" 0 ${first} what)
    math(EXPR first "${first} + 1")
    string(SUBSTRING "${text}" ${first} -1 usage)
    roff_escape(what "${what}")
    roff_escape(usage "${usage}")
    string(APPEND commands ".SS ${command}\n${what}\n.PP\n.nf\n${usage}.fi\n")
  endforeach()
endif()

file(READ "${INCLUDE}" sections)
get_filename_component(work "${OUTPUT}" DIRECTORY)
get_filename_component(page "${OUTPUT}" NAME_WE)
set(include "${work}/${page}.h2m")
set(roff "${work}/${page}.1")
if(commands)
  file(WRITE "${include}" "[COMMANDS]\n${commands}${sections}")
else()
  file(WRITE "${include}" "${sections}")
endif()

execute_process(
  COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section=1 "--name=${NAME}"
          "--include=${include}" "--output=${roff}" "${PROGRAM}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${PROGRAM}")
endif()
execute_process(COMMAND "${GZIP}" -9 -n -f "${roff}" RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${OUTPUT}")
  message(FATAL_ERROR "gzip failed for ${roff}")
endif()
