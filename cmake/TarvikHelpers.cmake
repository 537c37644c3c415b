# Each engine folder lists the plain C names it exports in exports.txt, one a
# line (# starts a comment). The lists together make the linker's version
# script and the expected symbol list that the export test checks.
set(TARVIK_EXPORT_FOLDERS support locale fuzzy decoder merge sound bundle jni)

function(tarvik_export_map map_var list_var)
  set(names "")
  foreach(folder IN LISTS TARVIK_EXPORT_FOLDERS)
    set(file "${PROJECT_SOURCE_DIR}/${folder}/exports.txt")
    if(folder STREQUAL "jni" AND NOT TARVIK_JNI)
      continue()
    endif()
    if(EXISTS "${file}")
      set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
      file(STRINGS "${file}" lines)
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "#.*" "" line "${line}")
        string(STRIP "${line}" line)
        if(line)
          list(APPEND names "${line}")
        endif()
      endforeach()
    endif()
  endforeach()
  list(SORT names)
  set(map "{\n  global:\n")
  foreach(n IN LISTS names)
    string(APPEND map "    ${n};\n")
  endforeach()
  string(APPEND map "  local:\n    *;\n};\n")
  set(map_file "${PROJECT_BINARY_DIR}/tarvik-sound-jni.map")
  set(list_file "${PROJECT_BINARY_DIR}/tarvik-sound-jni.exports")
  list(JOIN names "\n" joined)
  file(WRITE "${map_file}.tmp" "${map}")
  file(WRITE "${list_file}.tmp" "${joined}\n")
  file(COPY_FILE "${map_file}.tmp" "${map_file}" ONLY_IF_DIFFERENT)
  file(COPY_FILE "${list_file}.tmp" "${list_file}" ONLY_IF_DIFFERENT)
  set(${map_var} "${map_file}" PARENT_SCOPE)
  set(${list_var} "${list_file}" PARENT_SCOPE)
endfunction()

# tarvik_test(NAME src... LIBS lib...): one GoogleTest binary linked with the
# engine areas it tests (tarvik_support, tarvik_locale, ... or tarvik_engine);
# every test case becomes a CTest test so the summary shows what ran.
function(tarvik_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE tarvik_testsupport GTest::gtest_main ${T_LIBS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TARVIK_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

# A cross build runs its tests under an emulator, and every program of the
# build that a test starts (a tool, a script's argument) must go through it
# too: such a test puts $TARVIK_RUN (the emulator command; empty in a native
# build) before the program. CTest sets it for every test it runs.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " tarvik_run)
else()
  set(tarvik_run "")
endif()
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/tarvik-run.cmake"
  CONTENT "set(ENV{TARVIK_RUN} \"@tarvik_run@\")\n" @ONLY)
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY TEST_INCLUDE_FILES
  "${PROJECT_BINARY_DIR}/tarvik-run.cmake")

# tarvik_engine_unit(NAME src... [DEPS lib...]): the static library of one
# engine folder. Its symbols are hidden unless a public header marks them
# TRV_API; DEPS are the areas and system libraries it calls.
function(tarvik_engine_unit name)
  cmake_parse_arguments(U "" "" "DEPS" ${ARGN})
  add_library(${name} STATIC ${U_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(U_DEPS)
    # The shared library takes every unit whole and links the system libraries
    # itself; passing DEPS on to it too would link a unit twice.
    foreach(dep IN LISTS U_DEPS)
      target_link_libraries(${name} PUBLIC "$<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:NAME>,tarvik-sound-jni>>:${dep}>")
    endforeach()
  endif()
  set_property(GLOBAL APPEND PROPERTY TARVIK_ENGINE_UNITS ${name})
endfunction()

# tarvik_jvm_test_env(ENV_VAR FLAGS_VAR [SUPPRESSIONS file]): the environment
# and VM flags for tests that load our natives into a real Java VM.
# Normal builds run the VM with -Xcheck:jni, which reports misuse of the
# interface (local references beyond capacity, calls with an exception
# pending) as warnings. In the sanitizer build the VM is not instrumented: the
# sanitizer runtime is preloaded before it, the VM keeps its own use of
# SIGSEGV, leak checking is off (the VM's allocations are not ours), and
# -Xcheck:jni is left out because its guarded copies of string contents would
# hide an overrun from the sanitizer.
function(tarvik_jvm_test_env env_var flags_var)
  cmake_parse_arguments(J "" "SUPPRESSIONS" "" ${ARGN})
  if(TARVIK_SANITIZE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so
      OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(options "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0:abort_on_error=1")
    if(J_SUPPRESSIONS)
      string(APPEND options ":suppressions=${J_SUPPRESSIONS}")
    endif()
    set(${env_var} "LD_PRELOAD=${asan_runtime}" "ASAN_OPTIONS=${options}" PARENT_SCOPE)
    set(${flags_var} "" PARENT_SCOPE)
  else()
    set(${env_var} "" PARENT_SCOPE)
    set(${flags_var} -Xcheck:jni PARENT_SCOPE)
  endif()
endfunction()

# Adds every sub-folder of the current source folder that has a
# CMakeLists.txt, in name order (the per-area test and benchmark folders).
function(tarvik_add_area_folders)
  file(GLOB areas LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT areas)
  foreach(area IN LISTS areas)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/CMakeLists.txt)
      add_subdirectory(${area})
    endif()
  endforeach()
endfunction()
