# The show's pictures, drawn by texgen (tools/texgen) into the stage
# folder. Included by data/CMakeLists.txt, which packs the stage.
#
# The names are those of the show's catalogue (demo/catalogue.h), which
# texgen draws from too, all of them in one run.

if(NOT TARGET texgen)
    return()
endif()

# The names come from the show's catalogue, the one list of its pictures.
file(STRINGS ${CMAKE_SOURCE_DIR}/demo/catalogue.h picture_lines REGEX "^ *PICTURE\\(\"[^\"]+\"")
set(OSKAV_PICTURES "")
foreach(line ${picture_lines})
    string(REGEX REPLACE "^ *PICTURE\\(\"([^\"]+)\".*" "\\1" name "${line}")
    list(APPEND OSKAV_PICTURES ${name})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/demo/catalogue.h)

set(picture_outputs "")
foreach(name ${OSKAV_PICTURES})
    list(APPEND picture_outputs ${OSKAV_STAGE_DIR}/${name})
endforeach()

# One run draws every picture (on two threads); the outputs change only when
# texgen itself does, since the pictures come from its code alone.
add_custom_command(
    OUTPUT ${picture_outputs}
    COMMAND texgen ${OSKAV_STAGE_DIR}
    DEPENDS texgen
    COMMENT "texgen: draw the show's pictures"
    VERBATIM)
add_custom_target(oskav_pictures DEPENDS ${picture_outputs})

list(APPEND OSKAV_STAGE_OUTPUTS ${picture_outputs})
