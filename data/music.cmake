# The show's music: songgen renders the score in data/music/ to oskav.wav in
# the stage folder. The rendering is deterministic, and it is redone only
# when a score file or the synthesizer changes.

if(NOT TARGET songgen)
    message(STATUS "oskav: songgen is not there; the image gets no music")
    return()
endif()

set(OSKAV_MUSIC_WAV ${OSKAV_STAGE_DIR}/oskav.wav)

# An author's own music, data/music/oskav.wav, replaces the generated song:
# wavcanon rewrites it into the plain layout the player reads.
set(OSKAV_OWN_MUSIC ${CMAKE_CURRENT_LIST_DIR}/music/oskav.wav)
if(EXISTS ${OSKAV_OWN_MUSIC} AND TARGET wavcanon)
    message(STATUS "oskav: the image takes its music from data/music/oskav.wav")
    add_custom_command(
        OUTPUT ${OSKAV_MUSIC_WAV}
        COMMAND wavcanon ${OSKAV_OWN_MUSIC} ${OSKAV_MUSIC_WAV}
        DEPENDS wavcanon ${OSKAV_OWN_MUSIC}
        COMMENT "stage data/music/oskav.wav in the plain layout"
        VERBATIM)
    add_custom_target(oskav_music DEPENDS ${OSKAV_MUSIC_WAV})
    list(APPEND OSKAV_STAGE_OUTPUTS ${OSKAV_MUSIC_WAV})
    return()
endif()

file(GLOB OSKAV_MUSIC_SCORES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/music/*.score)
add_custom_command(
    OUTPUT ${OSKAV_MUSIC_WAV}
    COMMAND songgen render ${CMAKE_CURRENT_LIST_DIR}/music/oskav.score ${OSKAV_MUSIC_WAV}
    DEPENDS songgen ${OSKAV_MUSIC_SCORES}
    COMMENT "render oskav.wav"
    VERBATIM)
add_custom_target(oskav_music DEPENDS ${OSKAV_MUSIC_WAV})
list(APPEND OSKAV_STAGE_OUTPUTS ${OSKAV_MUSIC_WAV})
