# The show's 52 pictures, drawn by texgen (tools/texgen) into the stage
# folder. Included by data/CMakeLists.txt, which packs the stage.
#
# The names are the catalogue the player loads; texgen holds the same list
# with each picture's size and draws all of them in one run.

if(NOT TARGET texgen)
    return()
endif()

set(OSKAV_PICTURES
    clock.png mvt.png mvt2.png mvtnormal.png introbg.png introtext1.png introtext1b.png
    introtext2.png oskavtitle2.png dot.png rgbline.png nocables1a.png nocables1b.png
    scopeoverlay.png bramel1b.png amp_chip.png amp_heart.png amp_headphones.png
    neon1.png neon2.png neon3.png wirehand3a.png wirehand3b.png flare2.png
    credits_intro.png credits_tavik.png credits_ostrevo.png credits_pemdra.png
    credits_sordavex.png credits_miradel.png credits_quenno.png tech2.png studio.png
    cdlabel.png cdoverlay.png ledfont.png ledfont2.png hotoverlay3a.png hotoverlay3b.png
    numbers.png spacebg2b.png space1.png space2.png space3.png signature2.png
    signaturemask.png sigdate.png morvelt1.png morvelt2.png morveltbg.png blackbg.png
    noise.png)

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
