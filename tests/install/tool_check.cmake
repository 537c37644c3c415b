# Installs the build at BIN into OUT/prefix and checks the installed tarvik as
# a user meets it: it runs without LD_LIBRARY_PATH or ldconfig (its run path
# finds the installed library), its man page renders without warnings, and
# its bash completion loads and completes.
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BIN}" --prefix "${OUT}/prefix"
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "install failed")
endif()
set(tool "${OUT}/prefix/bin/tarvik")
if(NOT EXISTS "${tool}")
  message(FATAL_ERROR "tarvik is not installed to bin/")
endif()

# The build tree's library must not be what it finds: run from a clean
# environment, with the build folder out of reach of its run path.
unset(ENV{LD_LIBRARY_PATH})
execute_process(COMMAND "${tool}" --version RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc OR NOT out MATCHES "^tarvik ")
  message(FATAL_ERROR "the installed tarvik does not run: ${rc} ${out} ${err}")
endif()
execute_process(COMMAND ldd "${tool}" OUTPUT_VARIABLE deps RESULT_VARIABLE rc)
if(NOT rc)
  string(REGEX MATCH "libtarvik-sound-jni[^\n]*" line "${deps}")
  if(NOT line MATCHES "${OUT}/prefix/")
    message(FATAL_ERROR "the installed tarvik loads the library from elsewhere: ${line}")
  endif()
endif()

set(page "${OUT}/prefix/share/man/man1/tarvik.1")
if(NOT EXISTS "${page}")
  message(FATAL_ERROR "tarvik.1 is not installed to share/man/man1")
endif()
find_program(GROFF groff)
if(GROFF)
  execute_process(COMMAND "${GROFF}" -man -ww -z "${page}" RESULT_VARIABLE rc ERROR_VARIABLE warnings)
  if(rc OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "tarvik.1 renders with warnings: ${warnings}")
  endif()
endif()
find_program(MANDOC mandoc)
if(MANDOC)
  execute_process(COMMAND "${MANDOC}" -T lint -W warning "${page}" RESULT_VARIABLE rc OUTPUT_VARIABLE lint
    ERROR_VARIABLE lint)
  if(rc)
    message(FATAL_ERROR "mandoc finds fault with tarvik.1: ${lint}")
  endif()
endif()
find_program(MAN man)
if(MAN)
  execute_process(COMMAND "${MAN}" -l "${page}" RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(rc OR NOT err STREQUAL "" OR NOT text MATCHES "EXIT STATUS" OR NOT text MATCHES "tarvik dict serve")
    message(FATAL_ERROR "man -l tarvik.1 fails: ${rc} ${err}")
  endif()
endif()

set(completion "${OUT}/prefix/share/bash-completion/completions/tarvik")
if(NOT EXISTS "${completion}")
  message(FATAL_ERROR "the bash completion is not installed")
endif()
find_program(BASH bash)
if(BASH)
  execute_process(COMMAND "${BASH}" -c [=[
source "$1" || exit 1
complete -p tarvik >/dev/null || exit 2
COMP_WORDS=(tarvik sound say --no); COMP_CWORD=3; _tarvik
[[ "${COMPREPLY[*]}" == "--no-clobber" ]] || exit 3
COMP_WORDS=(tarvik dict f); COMP_CWORD=2; _tarvik
[[ "${COMPREPLY[*]}" == "fuzzy" ]] || exit 4
]=] check "${completion}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "the bash completion fails: ${rc} ${err}")
  endif()
endif()
