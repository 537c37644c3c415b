# Installs the build at BIN into OUT/prefix and builds OUT/host from a C file
# that includes every installed header and calls the container.
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BIN}" --prefix "${OUT}/prefix"
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "install failed")
endif()
file(GLOB headers RELATIVE "${OUT}/prefix/include" "${OUT}/prefix/include/tarvik/*.h")
set(src "")
foreach(h IN LISTS headers)
  string(APPEND src "#include <${h}>\n")
endforeach()
string(APPEND src [=[
#include <stdio.h>
int main(void) {
  DatabaseHandle db = {0};
  ResourceHandle res = {0};
  if (trvOpenDictionary(&db, TRV_CODE('n', 'o', 'n', 'e'), "/nonexistent/") != kTrvErrCannotOpen) return 1;
  if (trvGetResource(&res, &db, TRV_TYPE('D', 'A', 'T', 'A'), 1000) != kTrvErrNotOpenDb) return 2;
  puts("host ok");
  return 0;
}
]=])
file(WRITE "${OUT}/host.c" "${src}")
file(GLOB pcdirs "${OUT}/prefix/lib*/pkgconfig" "${OUT}/prefix/lib/*/pkgconfig")
list(JOIN pcdirs ":" pcpath)
set(ENV{PKG_CONFIG_PATH} "${pcpath}")
execute_process(COMMAND pkg-config --define-prefix --cflags --libs tarvik-sound-jni
  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "pkg-config does not know tarvik-sound-jni")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND ${CC} -std=c11 -Wall -Wextra -Werror -pedantic "${OUT}/host.c" -o "${OUT}/host" ${flags}
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the public headers do not compile as C, or the library does not link")
endif()
string(REPLACE "-L" "" libdir "${flags}")
list(FILTER libdir INCLUDE REGEX "^/")
set(ENV{LD_LIBRARY_PATH} "${libdir}")
execute_process(COMMAND "${OUT}/host" RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "host program failed: ${rc}")
endif()
