#pragma once
// Graphics layer: the one window and its OpenGL context, bitmaps and their
// textures, off-screen frame buffers and the textured quad, and shader
// programs with their uniforms.
//
// Threads: everything here belongs to the main thread, and nothing but
// GFX_InitVideo may run before GFX_InitVideo has succeeded.
//
// Orientation: a bitmap's first row is its picture's top row and its
// texture's first row; GFX_DrawBitmap shows it upright with its own texture
// coordinates. A frame buffer's first row is its bottom row, so a frame
// buffer is drawn upright with the coordinates (0, 1) at the top-left and
// (1, 0) at the bottom-right.

#include <cstdint>

struct GLFWwindow;

// ---------------------------------------------------------------- constants

enum {
    GFX_MAXFRAMEBUFFERS = 16,
    GFX_MAXSHADERS = 128,
    GFX_NUMCHANNELS = 22  // texture channels 0..21, units GL_TEXTURE0 + channel
};

// Keys and the press action, with the window system's codes.
enum {
    GFX_PRESS = 1,
    GFX_KEY_C = 67,
    GFX_KEY_L = 76,
    GFX_KEY_R = 82,
    GFX_KEY_S = 83,
    GFX_KEY_V = 86,
    GFX_KEY_X = 88,
    GFX_KEY_Z = 90,
    GFX_KEY_ESCAPE = 256,
    GFX_KEY_ENTER = 257,
    GFX_KEY_TAB = 258,
    GFX_KEY_RIGHT = 262,
    GFX_KEY_LEFT = 263,
    GFX_KEY_DOWN = 264,
    GFX_KEY_UP = 265
};

// Texture wrap modes, with OpenGL's values.
enum {
    GFX_WRAP_REPEAT = 0x2901,
    GFX_WRAP_CLAMP_TO_BORDER = 0x812D,
    GFX_WRAP_CLAMP_TO_EDGE = 0x812F,
    GFX_WRAP_MIRRORED_REPEAT = 0x8370
};

// The window's key callback: window, key, scancode, action, modifiers.
typedef void (*GFX_keyfn)(GLFWwindow*, int, int, int, int);

// ---------------------------------------------------------------- types

// A picture held as RGBA pixels in memory and as a texture of the same size.
// Passed by value; a copy shares pixels and textureid with its original.
struct s_bitmap {
    int32_t width;
    int32_t height;
    int32_t reserved1;
    int32_t texwidth;    // equal to width
    int32_t texheight;   // equal to height
    int32_t size;        // bytes of pixel memory: texwidth * texheight * 4
    int32_t pixelcount;  // texwidth * texheight
    uint32_t reserved2;
    uint32_t reserved3;
    uint32_t* pixels;    // row by row, first row first; bytes R, G, B, A per pixel
    float s0;            // 0
    float t0;            // 0
    float s1;            // width * 0.99999 / texwidth
    float t1;            // height * 0.9999 / texheight
    uint32_t textureid;  // OpenGL texture name; 0 for a bitmap never created
    int32_t reserved4;
};

// Size of one frame buffer; index is its position in GFX_framebufferdata.
struct s_framebuffer {
    int32_t width;
    int32_t height;
    int32_t index;
};

// OpenGL objects of one frame buffer.
struct s_framebufferdata {
    uint32_t fbo;
    uint32_t texture;  // the colour attachment, sampled by the passes
};

// OpenGL objects of one shader program.
struct s_shader {
    uint32_t program;
    uint32_t vertex;
    uint32_t fragment;
};

// ---------------------------------------------------------------- state

extern GLFWwindow* GFX_window;  // null until GFX_InitVideo has made the window

extern s_framebuffer GFX_framebuffers[GFX_MAXFRAMEBUFFERS];
extern s_framebufferdata GFX_framebufferdata[GFX_MAXFRAMEBUFFERS];
extern int GFX_numframebuffers;            // created so far; the next handle
extern s_framebuffer* GFX_FrameBuffer;     // selected last by GFX_SetFrameBuffer; null before
extern const unsigned char quad_index[6];  // the quad's two triangles: 0, 3, 2 and 0, 2, 1

extern s_shader GFX_shader[GFX_MAXSHADERS];
extern int GFX_numshaders;      // handed out so far; the next handle
extern const char* vv_default;  // the vertex shader every program is linked with

// ---------------------------------------------------------------- video and context

// Opens the window (full screen on the primary monitor, or windowed), makes
// its context current with swap interval 1, sets the fixed state (pixel
// projection with the origin at the top-left, GL_TEXTURE_2D on, depth test and
// lighting off, vertex and texture-coordinate arrays on) and loads the later
// entry points. 0 on success, -1 on failure.
int GFX_InitVideo(int width, int height, const char* title, bool fullscreen);
// Why the last GFX_InitVideo failed, in GLFW's words (empty when it did not).
const char* GFX_LastError();
// Presents the frame, then handles window and key events.
void GFX_SwapBuffers();
// Seconds on the window system's clock since it was initialised.
double GFX_GetTime();
// Hides the cursor and keeps it in the window.
void GFX_CaptureCursor();
// Calls fn for every key event while GFX_SwapBuffers handles events.
void GFX_SetKeyCallback(GFX_keyfn fn);
// The window's close flag: set by a close request or GFX_SetWindowShouldClose.
int GFX_WindowShouldClose();
void GFX_SetWindowShouldClose(int close);
// Closes the window and the window system.
void GFX_Terminate();
// Handles window and key events without presenting a frame.
void GFX_PollEvents();
// Waits until every drawing call made so far has finished.
void GFX_Finish();
// Reads w x h RGBA pixels at (x, y) of the current target into rgba, rows
// as the target stores them (a frame buffer's bottom row first), packed.
void GFX_ReadPixels(int x, int y, int w, int h, void* rgba);
// Renders into the window from now on. A window whose frame buffer is not
// width x height gets the picture fitted with its aspect kept and black
// bars around it (cleared here), and 1 is returned; otherwise the viewport
// is left as the last frame buffer selection set it, and 0 is returned.
int GFX_SetWindowTarget(int width, int height);

// ---------------------------------------------------------------- bitmaps and textures

void GFX_CreateBitmap(int width, int height, s_bitmap* bitmap);
// Releases the texture and the pixel memory. The record's pixels and
// textureid are cleared, so a second deletion does nothing; copies made
// before still name the released objects.
void GFX_DeleteBitmap(s_bitmap* bitmap);
void GFX_UpdateBitmap(s_bitmap bitmap);
void GFX_DrawBitmap(int x, int y, s_bitmap bitmap);
// colour is 0xAARRGGBB; stored as the bytes R, G, B, A. Outside the picture,
// or without pixel memory, nothing is written.
void GFX_DrawPixel(int x, int y, int colour, s_bitmap bitmap);
int GFX_CreateTexture(s_bitmap bitmap);
void GFX_UpdateTexture(s_bitmap bitmap);
void GFX_DeleteTexture(s_bitmap bitmap);
void GFX_BindTexture(int texture);
// Channels 0..21 select the unit first; any other channel binds on the
// active unit. The unit stays active.
void GFX_BindTextureChannel(int texture, int channel);
// Sets the wrap mode (GFX_WRAP_*) of the texture bound on the active unit
// along S, and along T unless t is 0.
void GFX_SetTextureWrap(int s, int t);

// ---------------------------------------------------------------- frame buffers and quads

// A frame buffer with one RGBA colour texture (nearest, clamped). Returns its
// handle, or -1 (with a line) when the table is full. The third argument is
// not used. Leaves frame buffer object 0 bound and texture unit 0 active.
int GFX_CreateFrameBuffer(int width, int height, int unused);
// Renders into the frame buffer from now on, binds its texture on the active
// unit and fits the viewport to it. A handle that was never given out does
// nothing.
void GFX_SetFrameBuffer(int handle);
void GFX_DrawFrameBuffer(int x, int y, int w, int h, int handle);
// Samples the frame buffer's texture smoothly (linear) or pixel for pixel
// (nearest, as created): smooth where it is drawn at another size.
void GFX_SetFrameBufferSmooth(int handle, int smooth);
// The largest width and height a frame buffer may have in this context.
int GFX_MaxFrameBufferSize();
// The textured rectangle covering the whole target (the viewport), at any
// pixel size: corners as GFX_DrawQuad's.
void GFX_DrawTargetQuad(float s0, float t0, float s1, float t1);
// The textured rectangle of every pass, in pixels: corners top-left,
// top-right, bottom-right, bottom-left get (s0, t0), (s1, t0), (s1, t1), (s0, t1).
void GFX_DrawQuad(float x, float y, float w, float h, float s0, float t0, float s1, float t1);

// ---------------------------------------------------------------- shader programs

// Compiles both texts, links them and returns the new handle, or -1 when a
// text is missing (the handle is then not used up) or the table is full.
// Compiler and linker logs are printed; a program that failed to build is
// still handed out.
int GFX_InitShader(const char* vertex, const char* fragment);
// Builds the two texts into new objects for the record of handle, which
// keeps its handle. When both stages compile and the program links, the
// record takes the new objects and its old ones are deleted (their logs are
// printed as GFX_InitShader prints them); otherwise the new objects are
// deleted, the record keeps its program and nothing is printed: message
// (when not null, size bytes) receives the compiler's or linker's first
// complaint, line its line number in the fragment text and source the
// text's source-string number there (as a "#line" directive set it; both 0
// when the log names none; each may be null). 1 replaced, 0 kept (also for a
// handle that names no program).
int GFX_ReplaceShader(int handle, const char* vertex, const char* fragment, char* message, int size,
                      int* line, int* source);
// 1 when handle names a program whose stages compiled and which linked.
int GFX_ShaderUsable(int handle);
// Programs of the graphics layer's own, outside the table and its handles:
// COPY draws the picture on unit 0 unchanged, BLACK draws opaque black. The
// passes draw with them when their own program is missing or broken.
enum { GFX_BUILTIN_COPY, GFX_BUILTIN_BLACK };
void GFX_BindBuiltinShader(int which);
// Handles outside 0..GFX_numshaders-1 (-1 among them) name no program: binding
// one binds no program, setting a uniform on one does nothing, deleting one
// does nothing.
void GFX_DeleteShader(int handle);
void GFX_BindShader(int handle);
void GFX_UnbindShader();
// Each setter leaves its program current; an unknown name is ignored. A
// record keeps the locations of the names set on it, found once per
// program: after GFX_ReplaceShader the new program's are looked up again.
// A program is made current only when it is not current already (this
// layer remembers which one it made current; a caller that calls
// glUseProgram itself must go back to the program it found).
void GFX_SetShaderUniform1i(int handle, const char* name, int value);
void GFX_SetShaderUniform1f(int handle, const char* name, float value);
void GFX_SetShaderUniform2f(int handle, const char* name, float a, float b);
void GFX_SetShaderUniform3f(int handle, const char* name, float a, float b, float c);
void GFX_SetShaderUniform4f(int handle, const char* name, float a, float b, float c, float d);
// How often the layer has called glUseProgram and glGetUniformLocation since
// the program started, for measuring what a frame costs.
int GFX_ProgramBinds();
int GFX_UniformLookups();
