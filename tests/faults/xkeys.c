/* xkeys: presses keys on the X display, as a person at the keyboard would,
 * for tests and soak runs of the show under a virtual display.
 *
 *   xkeys [--window TITLE] [--wait SECONDS] [--pid PID] ITEM...
 *
 * --window waits (up to --wait seconds, default 20, and only while process
 * PID lives when --pid is given) until a window with that title exists, gives it the keyboard focus and puts the pointer inside it;
 * then each ITEM is sent in order: an X key name (Escape, Tab, Right, s, r,
 * l, ...) is pressed and released; "+MS" pauses for MS milliseconds.
 * Exits 0 when every key was sent, 1 when the window never appeared, 2 on
 * a bad argument or when there is no display or no XTEST.
 *
 * The XTEST library is loaded at run time (only its shared library is
 * installed, without headers). */

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef int (*fake_key_fn)(Display*, unsigned int, Bool, unsigned long);

static void sleep_ms(long ms)
{
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

static double now_s(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

/* Depth-first search below root for a window whose name is title. */
static Window find_window(Display* d, Window w, const char* title)
{
    char* name = NULL;
    if (XFetchName(d, w, &name) && name != NULL) {
        int same = strcmp(name, title) == 0;
        XFree(name);
        if (same)
            return w;
    }
    Window root, parent, *children = NULL;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && found == 0; i++)
        found = find_window(d, children[i], title);
    if (children != NULL)
        XFree(children);
    return found;
}

static int ignore_errors(Display* d, XErrorEvent* e)
{
    (void)d;
    (void)e;
    return 0;
}

int main(int argc, char** argv)
{
    const char* title = NULL;
    double wait = 20;
    long pid = 0;
    int first = 1;
    while (first < argc && strncmp(argv[first], "--", 2) == 0) {
        if (strcmp(argv[first], "--window") == 0 && first + 1 < argc) {
            title = argv[first + 1];
            first += 2;
        } else if (strcmp(argv[first], "--pid") == 0 && first + 1 < argc) {
            pid = atol(argv[first + 1]);
            first += 2;
        } else if (strcmp(argv[first], "--wait") == 0 && first + 1 < argc) {
            wait = atof(argv[first + 1]);
            first += 2;
        } else {
            fprintf(stderr, "xkeys: unknown option %s\n", argv[first]);
            return 2;
        }
    }
    Display* d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "xkeys: no X display\n");
        return 2;
    }
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    fake_key_fn fake_key = xtst != NULL ? (fake_key_fn)dlsym(xtst, "XTestFakeKeyEvent") : NULL;
    if (fake_key == NULL) {
        fprintf(stderr, "xkeys: the XTEST library (libXtst.so.6) is not there\n");
        return 2;
    }
    /* Windows come and go while the tree is walked. */
    XSetErrorHandler(ignore_errors);

    if (title != NULL) {
        Window w = 0;
        double until = now_s() + wait;
        XWindowAttributes a;
        /* Keys reach only a window that is on screen: wait until it is mapped. */
        for (;;) {
            w = find_window(d, DefaultRootWindow(d), title);
            if (w != 0 && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable)
                break;
            w = 0;
            if (now_s() >= until || (pid > 0 && kill((pid_t)pid, 0) != 0))
                break;
            sleep_ms(5);
        }
        if (w == 0) {
            fprintf(stderr, "xkeys: no window \"%s\" on screen within %g s\n", title, wait);
            return 1;
        }
        XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
        XWarpPointer(d, None, w, 0, 0, 0, 0, a.width / 2, a.height / 2);
        XSync(d, False);
    }

    for (int i = first; i < argc; i++) {
        if (argv[i][0] == '+') {
            XSync(d, False);
            sleep_ms(atol(argv[i] + 1));
            continue;
        }
        KeySym sym = XStringToKeysym(argv[i]);
        KeyCode code = sym != NoSymbol ? XKeysymToKeycode(d, sym) : 0;
        if (code == 0) {
            fprintf(stderr, "xkeys: unknown key %s\n", argv[i]);
            return 2;
        }
        fake_key(d, code, True, CurrentTime);
        fake_key(d, code, False, CurrentTime);
        XSync(d, False);
    }
    XCloseDisplay(d);
    return 0;
}
