# Checks the committed English translation against the window sources:
# lupdate run over a copy (with the options the update_translations target
# uses) must leave it unchanged, and no message may be left untranslated or
# carry file locations.
#   cmake -DLUPDATE=... -DTS_FILE=... -DSOURCES_LIST=... -DINCLUDE_DIR=... -DWORK_DIR=...
#         -P translation_current.cmake
# Each run works in a folder of its own under WORK_DIR, so that runs at the
# same time (two test runs in one build folder) never share the copy.
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND mktemp -d ${WORK_DIR}/run.XXXXXX RESULT_VARIABLE _rc
                OUTPUT_VARIABLE _run OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "no work folder under ${WORK_DIR}")
endif()
macro(fail why)
  file(REMOVE_RECURSE ${_run})
  message(FATAL_ERROR "${why}")
endmacro()
get_filename_component(_name ${TS_FILE} NAME)
set(_copy ${_run}/${_name})
configure_file(${TS_FILE} ${_copy} COPYONLY)

execute_process(COMMAND ${LUPDATE} -silent -no-obsolete -locations none -I ${INCLUDE_DIR}
                        @${SOURCES_LIST} -ts ${_copy}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  fail("lupdate failed (${_rc}): ${_out}${_err}")
endif()
if(_err)
  fail("lupdate warns about the sources:\n${_err}")
endif()

file(READ ${TS_FILE} _committed)
file(READ ${_copy} _updated)
if(NOT _committed STREQUAL _updated)
  execute_process(COMMAND diff -u ${TS_FILE} ${_copy} OUTPUT_VARIABLE _diff)
  fail("The committed translation is not current; run the update_translations target and translate what it adds:\n${_diff}")
endif()
file(REMOVE_RECURSE ${_run})

foreach(_bad "type=\"unfinished\"" "type=\"vanished\"" "type=\"obsolete\"" "<location" "<translation></translation>")
  string(FIND "${_committed}" "${_bad}" _at)
  if(NOT _at EQUAL -1)
    message(FATAL_ERROR "The translation holds ${_bad}")
  endif()
endforeach()
message(STATUS "translation current")
