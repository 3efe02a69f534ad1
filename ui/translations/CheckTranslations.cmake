# Fails when a text marked for translation in the sources has no finished
# English translation. lupdate merges the sources into a scratch copy of the
# .ts: a new text arrives unfinished, one that left the sources turns
# "vanished" and does not count.
#   cmake -DLUPDATE=... -DTS=... -DSOURCES=<list file> -DWORK=<dir> -DSTAMP=<file> -P CheckTranslations.cmake
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(name "${TS}" NAME)
set(copy "${WORK}/${name}")
file(COPY_FILE "${TS}" "${copy}")
execute_process(COMMAND "${LUPDATE}" -silent -locations none "@${SOURCES}" -ts "${copy}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${status}): ${out}${err}")
endif()
file(READ "${copy}" text)

set(missing "")
set(marker "<translation type=\"unfinished\"")
while(TRUE)
  string(FIND "${text}" "${marker}" at)
  if(at EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${text}" 0 ${at} before)
  string(FIND "${before}" "<source>" from REVERSE)
  math(EXPR from "${from} + 8")
  string(FIND "${before}" "</source>" to REVERSE)
  math(EXPR length "${to} - ${from}")
  string(SUBSTRING "${before}" ${from} ${length} source)
  string(APPEND missing "\n  ${source}")
  math(EXPR rest "${at} + 1")
  string(SUBSTRING "${text}" ${rest} -1 text)
endwhile()

if(missing)
  message(FATAL_ERROR "Texts without a finished English translation in ${TS}:${missing}\n"
                      "Run the update_translations target, translate them there and mark them finished.")
endif()
file(TOUCH "${STAMP}")
