# Checks the committed English translation against the window sources:
# lupdate run over a copy (with the options the update_translations target
# uses) must leave it unchanged, and no message may be left untranslated or
# carry file locations.
#   cmake -DLUPDATE=... -DTS_FILE=... -DSOURCES_LIST=... -DINCLUDE_DIR=... -DWORK_DIR=...
#         -P translation_current.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
get_filename_component(_name ${TS_FILE} NAME)
set(_copy ${WORK_DIR}/${_name})
configure_file(${TS_FILE} ${_copy} COPYONLY)

execute_process(COMMAND ${LUPDATE} -silent -no-obsolete -locations none -I ${INCLUDE_DIR}
                        @${SOURCES_LIST} -ts ${_copy}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${_rc}): ${_out}${_err}")
endif()
if(_err)
  message(FATAL_ERROR "lupdate warns about the sources:\n${_err}")
endif()

file(READ ${TS_FILE} _committed)
file(READ ${_copy} _updated)
if(NOT _committed STREQUAL _updated)
  execute_process(COMMAND diff -u ${TS_FILE} ${_copy} OUTPUT_VARIABLE _diff)
  message(FATAL_ERROR "The committed translation is not current; run the update_translations "
                      "target and translate what it adds:\n${_diff}")
endif()

foreach(_bad "type=\"unfinished\"" "type=\"vanished\"" "type=\"obsolete\"" "<location" "<translation></translation>")
  string(FIND "${_committed}" "${_bad}" _at)
  if(NOT _at EQUAL -1)
    message(FATAL_ERROR "The translation holds ${_bad}")
  endif()
endforeach()
message(STATUS "translation current")
