#pragma once
// The show's catalogue, written once: every shader file with the global that
// holds its program, every picture with its global, its size, the wrap mode
// the player sets after loading it and what the picture generator draws for
// it, the scenes with the program and pictures each one shows, and the
// transitions the show registers. Shaders and pictures are in load order,
// which is the order of the program handles; scenes in event order (scene k
// is event k of the timing script); transitions in the order the timing
// script's transition numbers refer to. The player's loader and scene table,
// the picture generator, the build's picture rules (which read the picture
// lines of this file), the tools and the tests expand these lists, and every
// count of them is computed here; nothing else names the files or restates
// the counts.
//
//   SHADER(file, global)
//   PICTURE(file, global, width, height, wrap, generator, variant, kind, fade, cells)
//   SCENE(name, program, pictures...)
//   TRANSITION(program, duration, mode, smoothwidth, custom, placement)
//
// wrap: WRAP_KEEP (as created: repeat on both axes), WRAP_BORDER_ST,
// WRAP_BORDER_S (border along S, repeat along T), WRAP_MIRROR_ST,
// WRAP_REPEAT_ST, WRAP_EDGE_ST. kind and fade are the generator's: how the
// picture's channels are meant (KIND_LAYER premultiplied with coverage,
// KIND_OPAQUE, KIND_DATA exact values) and the border in pixels over which a
// free-standing layer fades out. generator is the picture's function in
// tools/texgen (declared from this list, defined in pictures_*.cpp).
// cells: 1 for a picture of its own; more for an atlas of that many
// pictures stacked top to bottom, height / cells rows each, which the
// generator draws one at a time (variant, variant + 1, ...) and which are
// faded, dithered and stored exactly as if each were a picture of its own;
// a shader reads one cell at a time and keeps its reads inside it.
//
// A scene's name is the short name the author's overlay shows; program is a
// shader global of the list above; pictures are the addresses of picture
// globals, put on texture units 0, 1, ... in this order (at most
// CATALOGUE_MAXUNITS; a picture may appear twice). A transition's program
// is a shader global, its duration in script units (0: a hard cut), mode
// and custom are handed to its shader, smoothwidth is the width of its soft
// edge, placement where it lies against its event's start (see
// demo/demotiming.h): TIMING_LEADIN over the units just before the start,
// TIMING_IMPACT with its middle, where the scene changes, on the start, for
// a transition that marks the downbeat itself.

// clang-format off
#define CATALOGUE_SHADERS(SHADER) \
    SHADER("post.glsl", shader_post) \
    SHADER("blur.glsl", shader_blur) \
    SHADER("fx_clock.glsl", shader_fx_clogg) \
    SHADER("fx_logo.glsl", shader_fx_logo) \
    SHADER("fx_intronew.glsl", shader_fx_intro) \
    SHADER("fx_fiber2.glsl", shader_fx_fiber) \
    SHADER("fx_waves.glsl", shader_fx_waves) \
    SHADER("fx_hands2.glsl", shader_fx_hands) \
    SHADER("fx_credits.glsl", shader_fx_credits) \
    SHADER("fx_cd.glsl", shader_fx_cd) \
    SHADER("fx_greetings.glsl", shader_fx_greetings) \
    SHADER("fx_scape.glsl", shader_fx_scape) \
    SHADER("fx_signature.glsl", shader_fx_signature) \
    SHADER("fx_outro.glsl", shader_fx_outro) \
    SHADER("transition_dissolve.glsl", transition_dissolve) \
    SHADER("transition_flash.glsl", transition_flash) \
    SHADER("transition_linearwipe.glsl", transition_linearwipe) \
    SHADER("transition_linearwipe2.glsl", transition_linearwipe2) \
    SHADER("transition_lumawipe.glsl", transition_lumawipe) \
    SHADER("transition_aperture.glsl", transition_aperture) \
    SHADER("transition_radialwipe.glsl", transition_radialwipe) \
    SHADER("transition_boxwipe.glsl", transition_boxwipe)

#define CATALOGUE_PICTURES(PICTURE) \
    PICTURE("clock.png", bmp_clock, 1024, 1024, WRAP_KEEP, pic_clock, 0, KIND_LAYER, 0, 1) \
    PICTURE("mvt.png", bmp_mvt, 1024, 512, WRAP_BORDER_ST, pic_mvt, 0, KIND_LAYER, 12, 1) \
    PICTURE("mvt2.png", bmp_mvt2, 1024, 512, WRAP_BORDER_ST, pic_mvt2, 0, KIND_LAYER, 12, 1) \
    PICTURE("mvtnormal.png", bmp_mvtnormal, 1024, 512, WRAP_BORDER_ST, pic_mvtnormal, 0, KIND_DATA, 0, 1) \
    PICTURE("introbg.png", bmp_introbg, 1024, 1024, WRAP_MIRROR_ST, pic_introbg, 0, KIND_OPAQUE, 0, 1) \
    PICTURE("introtext1.png", bmp_intro1, 1024, 256, WRAP_KEEP, pic_introtext, 0, KIND_LAYER, 12, 1) \
    PICTURE("introtext1b.png", bmp_intro2, 1024, 256, WRAP_KEEP, pic_introtext, 1, KIND_LAYER, 12, 1) \
    PICTURE("introtext2.png", bmp_intro3, 1024, 256, WRAP_KEEP, pic_introtext, 2, KIND_LAYER, 12, 1) \
    PICTURE("oskavtitle2.png", bmp_title2, 1536, 384, WRAP_KEEP, pic_title, 0, KIND_LAYER, 12, 1) \
    PICTURE("dot.png", bmp_dot, 256, 256, WRAP_BORDER_S, pic_dot, 0, KIND_LAYER, 12, 1) \
    PICTURE("rgbline.png", bmp_line, 1024, 64, WRAP_BORDER_ST, pic_rgbline, 0, KIND_LAYER, 0, 1) \
    PICTURE("nocables1a.png", bmp_nocables, 1024, 576, WRAP_BORDER_ST, pic_cables, 0, KIND_LAYER, 0, 1) \
    PICTURE("nocables1b.png", bmp_nocables2, 1024, 576, WRAP_BORDER_ST, pic_fibres, 0, KIND_LAYER, 0, 1) \
    PICTURE("scopeoverlay.png", bmp_scopeoverlay, 1280, 720, WRAP_BORDER_ST, pic_scopeoverlay, 0, KIND_LAYER, 0, 1) \
    PICTURE("bramel1b.png", bmp_bramel1, 1024, 512, WRAP_BORDER_ST, pic_amplifier, 0, KIND_LAYER, 0, 1) \
    PICTURE("amp_chip.png", bmp_wave1, 256, 256, WRAP_REPEAT_ST, pic_ampicon, 0, KIND_LAYER, 12, 1) \
    PICTURE("amp_heart.png", bmp_wave2, 256, 256, WRAP_REPEAT_ST, pic_ampicon, 1, KIND_LAYER, 12, 1) \
    PICTURE("amp_headphones.png", bmp_wave3, 256, 256, WRAP_REPEAT_ST, pic_ampicon, 2, KIND_LAYER, 12, 1) \
    PICTURE("neon1.png", bmp_neon1, 512, 512, WRAP_MIRROR_ST, pic_neon, 0, KIND_OPAQUE, 0, 1) \
    PICTURE("neon2.png", bmp_neon2, 512, 512, WRAP_MIRROR_ST, pic_neon, 1, KIND_OPAQUE, 0, 1) \
    PICTURE("neon3.png", bmp_neon3, 1024, 1024, WRAP_EDGE_ST, pic_neon, 2, KIND_OPAQUE, 0, 1) \
    PICTURE("wirehand3a.png", bmp_hands1, 768, 1024, WRAP_BORDER_ST, pic_hand, 0, KIND_LAYER, 12, 1) \
    PICTURE("wirehand3b.png", bmp_hands2, 768, 1024, WRAP_BORDER_ST, pic_hand, 1, KIND_LAYER, 12, 1) \
    PICTURE("flare2.png", bmp_flare, 512, 512, WRAP_EDGE_ST, pic_flare, 0, KIND_LAYER, 12, 1) \
    PICTURE("credits.png", bmp_credits, 1024, 1792, WRAP_BORDER_ST, pic_credits, 0, KIND_LAYER, 12, 7) \
    PICTURE("tech2.png", bmp_grid, 512, 512, WRAP_KEEP, pic_grid, 0, KIND_LAYER, 0, 1) \
    PICTURE("studio.png", bmp_studio, 1280, 720, WRAP_KEEP, pic_studio, 0, KIND_OPAQUE, 0, 1) \
    PICTURE("cdlabel.png", bmp_label, 768, 768, WRAP_KEEP, pic_cdlabel, 0, KIND_LAYER, 12, 1) \
    PICTURE("cdoverlay.png", bmp_cdoverlay, 512, 512, WRAP_KEEP, pic_cdoverlay, 0, KIND_LAYER, 12, 1) \
    PICTURE("ledfont.png", bmp_ledfont, 128, 96, WRAP_KEEP, pic_ledfont, 0, KIND_DATA, 0, 1) \
    PICTURE("ledfont2.png", bmp_ledfont2, 256, 192, WRAP_KEEP, pic_ledfont, 1, KIND_DATA, 0, 1) \
    PICTURE("hotoverlay3a.png", bmp_hotoverlay, 512, 256, WRAP_BORDER_ST, pic_hotoverlay, 0, KIND_LAYER, 0, 1) \
    PICTURE("hotoverlay3b.png", bmp_hotoverlay2, 512, 256, WRAP_BORDER_ST, pic_hotoverlay, 1, KIND_LAYER, 0, 1) \
    PICTURE("numbers.png", bmp_numbers, 1024, 128, WRAP_KEEP, pic_numbers, 0, KIND_LAYER, 0, 1) \
    PICTURE("spacebg2b.png", bmp_spacebg, 1024, 1024, WRAP_BORDER_S, pic_spacebg, 0, KIND_OPAQUE, 0, 1) \
    PICTURE("space1.png", bmp_space, 1536, 432, WRAP_BORDER_ST, pic_mountains, 0, KIND_LAYER, 0, 1) \
    PICTURE("space2.png", bmp_space2, 1536, 432, WRAP_BORDER_ST, pic_mountains, 1, KIND_LAYER, 0, 1) \
    PICTURE("space3.png", bmp_space3, 512, 512, WRAP_KEEP, pic_ground, 0, KIND_OPAQUE, 0, 1) \
    PICTURE("signature2.png", bmp_signature, 1024, 512, WRAP_BORDER_ST, pic_signature, 0, KIND_LAYER, 12, 1) \
    PICTURE("signaturemask.png", bmp_signaturemask, 1024, 512, WRAP_BORDER_ST, pic_signaturemask, 0, KIND_DATA, 0, 1) \
    PICTURE("sigdate.png", bmp_sigdate, 512, 128, WRAP_BORDER_ST, pic_sigdate, 0, KIND_LAYER, 12, 1) \
    PICTURE("morvelt1.png", bmp_outro1, 1024, 512, WRAP_KEEP, pic_morvelt1, 0, KIND_LAYER, 12, 1) \
    PICTURE("morvelt2.png", bmp_outro2, 512, 512, WRAP_KEEP, pic_morvelt2, 0, KIND_LAYER, 12, 1) \
    PICTURE("morveltbg.png", bmp_outro3, 960, 540, WRAP_KEEP, pic_morveltbg, 0, KIND_OPAQUE, 0, 1) \
    PICTURE("blackbg.png", bmp_blackbg, 64, 64, WRAP_KEEP, pic_blackbg, 0, KIND_OPAQUE, 0, 1) \
    PICTURE("noise.png", bmp_noise, 256, 256, WRAP_KEEP, pic_noise, 0, KIND_DATA, 0, 1)

#define CATALOGUE_SCENES(SCENE) \
    SCENE("clock", shader_fx_clogg, &bmp_clock) \
    SCENE("logo", shader_fx_logo, &bmp_mvt, &bmp_mvt2, &bmp_mvtnormal, &bmp_introbg) \
    SCENE("title", shader_fx_intro, &bmp_introbg, &bmp_dot, &bmp_intro1, &bmp_intro2, &bmp_intro3, &bmp_title2, &bmp_title2) \
    SCENE("fibres", shader_fx_fiber, &bmp_introbg, &bmp_nocables, &bmp_nocables2, &bmp_line) \
    SCENE("waves", shader_fx_waves, &bmp_wave1, &bmp_wave2, &bmp_wave3, &bmp_bramel1, &bmp_scopeoverlay) \
    SCENE("hands", shader_fx_hands, &bmp_neon1, &bmp_neon2, &bmp_hands1, &bmp_hands2, &bmp_flare) \
    SCENE("credits", shader_fx_credits, &bmp_neon1, &bmp_neon2, &bmp_credits, &bmp_neon3) \
    SCENE("cd", shader_fx_cd, &bmp_grid, &bmp_label, &bmp_studio, &bmp_cdoverlay) \
    SCENE("greetings", shader_fx_greetings, &bmp_ledfont, &bmp_ledfont2, &bmp_hotoverlay, &bmp_hotoverlay2) \
    SCENE("space", shader_fx_scape, &bmp_spacebg, &bmp_space, &bmp_space2, &bmp_space3, &bmp_line, &bmp_numbers) \
    SCENE("signature", shader_fx_signature, &bmp_blackbg, &bmp_signature, &bmp_signaturemask, &bmp_sigdate) \
    SCENE("outro", shader_fx_outro, &bmp_outro1, &bmp_outro2, &bmp_outro3)

#define CATALOGUE_TRANSITIONS(TRANSITION) \
    TRANSITION(transition_dissolve, 0, 0, 0.9f, 0.0f, TIMING_LEADIN) /* 0: a hard cut */ \
    TRANSITION(transition_dissolve, 4, 0, 0.9f, 0.0f, TIMING_LEADIN) /* 1: dissolve, one beat */ \
    TRANSITION(transition_flash, 8, 0, 0.9f, 0.0f, TIMING_IMPACT) /* 2: flash, peaking on the start */ \
    TRANSITION(transition_linearwipe, 4, 0, 0.9f, 180.0f, TIMING_LEADIN) /* 3: wipe, one beat */ \
    TRANSITION(transition_linearwipe, 8, 0, 0.9f, -85.0f, TIMING_LEADIN) /* 4: wipe, half a bar */ \
    TRANSITION(transition_aperture, 8, 1, 0.9f, 0.0f, TIMING_LEADIN) /* 5: aperture */ \
    TRANSITION(transition_radialwipe, 16, 0, 0.9f, 0.0f, TIMING_LEADIN) /* 6: radial wipe */ \
    TRANSITION(transition_linearwipe2, 16, 0, 1.0f, 0.0f, TIMING_LEADIN) /* 7: second wipe */ \
    TRANSITION(transition_boxwipe, 16, 0, 1.0f, 0.0f, TIMING_LEADIN) /* 8: box wipe */ \
    TRANSITION(transition_boxwipe, 14, 1, 1.0f, 0.0f, TIMING_LEADIN) /* 9: box wipe, other mode */
// clang-format on

// The counts, from the lists themselves: each entry adds one.
#define CATALOGUE_COUNT_ONE(...) +1
enum {
    CATALOGUE_NUMSHADERS = 0 CATALOGUE_SHADERS(CATALOGUE_COUNT_ONE),
    CATALOGUE_NUMPICTURES = 0 CATALOGUE_PICTURES(CATALOGUE_COUNT_ONE),
    CATALOGUE_NUMSCENES = 0 CATALOGUE_SCENES(CATALOGUE_COUNT_ONE),
    CATALOGUE_NUMTRANSITIONS = 0 CATALOGUE_TRANSITIONS(CATALOGUE_COUNT_ONE),
    // Texture units a scene can fill.
    CATALOGUE_MAXUNITS = 10,
};
