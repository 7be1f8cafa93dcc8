# Draws every picture once for the texgen tests: a fresh folder OUT, texgen's
# output kept beside it in OUT.log. Run by ctest as the suite's fixture.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${TEXGEN} ${OUT}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(WRITE ${OUT}.log "${out}")
message("${out}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "texgen failed (${rc})")
endif()
