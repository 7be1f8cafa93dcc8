#pragma once
// The show's catalogue: every shader program and picture it uses, each in
// its own global, and the routines that load (and reload) them by name from
// the mounted file system. Main thread only, with the video context current.

#include "gfx/gfx.h"

// Scene, post and transition programs; -1 when the file could not be opened.
extern int shader_post;
extern int shader_blur;
extern int shader_fx_clogg;
extern int shader_fx_logo;
extern int shader_fx_intro;
extern int shader_fx_fiber;
extern int shader_fx_waves;
extern int shader_fx_hands;
extern int shader_fx_credits;
extern int shader_fx_cd;
extern int shader_fx_greetings;
extern int shader_fx_scape;
extern int shader_fx_signature;
extern int shader_fx_outro;
extern int transition_dissolve;
extern int transition_flash;
extern int transition_linearwipe;
extern int transition_linearwipe2;
extern int transition_lumawipe;
extern int transition_aperture;
extern int transition_radialwipe;
extern int transition_boxwipe;

extern s_bitmap bmp_clock, bmp_mvt, bmp_mvt2, bmp_mvtnormal, bmp_introbg;
extern s_bitmap bmp_intro1, bmp_intro2, bmp_intro3, bmp_title2, bmp_dot;
extern s_bitmap bmp_line, bmp_nocables, bmp_nocables2, bmp_scopeoverlay, bmp_bramel1;
extern s_bitmap bmp_wave1, bmp_wave2, bmp_wave3, bmp_neon1, bmp_neon2, bmp_neon3;
extern s_bitmap bmp_hands1, bmp_hands2, bmp_flare;
extern s_bitmap bmp_credits0, bmp_credits1, bmp_credits2, bmp_credits3;
extern s_bitmap bmp_credits4, bmp_credits5, bmp_credits6;
extern s_bitmap bmp_grid, bmp_studio, bmp_label, bmp_cdoverlay, bmp_ledfont, bmp_ledfont2;
extern s_bitmap bmp_hotoverlay, bmp_hotoverlay2, bmp_numbers, bmp_spacebg;
extern s_bitmap bmp_space, bmp_space2, bmp_space3, bmp_signature, bmp_signaturemask;
extern s_bitmap bmp_sigdate, bmp_outro1, bmp_outro2, bmp_outro3, bmp_blackbg, bmp_noise;
// Never loaded: its texture name 0 leaves a unit without a picture.
extern s_bitmap bmp_none;

// Number of shader files and pictures in the catalogue.
enum { RESOURCES_NUMSHADERS = 22, RESOURCES_NUMBITMAPS = 52 };

// Builds one fragment shader file into a program linked with vv_default.
// Returns its handle, or -1 (silently) when the file cannot be opened.
int LoadShader(const char* name);
// Loads all shaders in catalogue order. A reload builds each file into the
// program record its global already names (the handles stay, the table does
// not grow); a file that is gone or does not build keeps the previous
// program and prints one line naming the file, the line and the complaint.
void LoadShaders();
// Loads all pictures in catalogue order with their wrap modes. A reload
// releases a picture's previous texture and pixels once its new load worked;
// a picture that fails keeps its previous contents (with one line).
void LoadResources();
// Reloads the one shader or picture of the catalogue with this file name,
// as LoadShaders or LoadResources would. 1 when the catalogue has the name.
int ReloadResourceFile(const char* name);
// The file name of catalogue entry index: the shaders (0..21), then the
// pictures; null past the end.
const char* ResourceFileName(int index);
// What the last failed reload said ("" when none failed, or the file it was
// about has loaded since).
const char* ResourcesReloadError();
