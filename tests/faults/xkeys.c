/* xkeys: presses keys on the X display, as a person at the keyboard would,
 * for tests and soak runs of the show under a virtual display.
 *
 *   xkeys [--window TITLE] [--wait SECONDS] [--pid PID] ITEM...
 *
 * --window waits (up to --wait seconds, default 20) until a window with that
 * title is on screen, gives it the keyboard focus and puts the pointer inside
 * it. With --pid, only a window of process PID or of a child of PID counts
 * (other programs may show windows of the same title on the same display),
 * and the wait ends when PID has ended. The window's owner is read from its
 * _NET_WM_PID property. Then each ITEM is sent in order: an X key name (Escape, Tab, Right, s, r,
 * l, ...) is pressed and released; "+MS" pauses for MS milliseconds.
 * Exits 0 when every key was sent, 1 when the window never appeared, 2 on
 * a bad argument or when there is no display or no XTEST.
 *
 * The XTEST library is loaded at run time (only its shared library is
 * installed, without headers). */

#include <X11/Xlib.h>
#include <X11/Xatom.h>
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

/* The parent of process pid, 0 when unknown. */
static long parent_of(long pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* f = fopen(path, "r");
    if (f == NULL)
        return 0;
    char buf[512];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    /* "pid (name) state ppid ...": the name may hold spaces and brackets. */
    char* close = strrchr(buf, ')');
    long ppid = 0;
    if (close == NULL || sscanf(close + 1, " %*c %ld", &ppid) != 1)
        return 0;
    return ppid;
}

/* Whether window w belongs to process owner or to a child of it. */
static int owned_by(Display* d, Window w, long owner)
{
    if (owner <= 0)
        return 1;
    Atom prop = XInternAtom(d, "_NET_WM_PID", True), type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    if (prop == None ||
        XGetWindowProperty(d, w, prop, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
            Success ||
        data == NULL)
        return 0;
    long pid = count == 1 && format == 32 ? (long)*(unsigned long*)data : 0;
    XFree(data);
    return pid > 0 && (pid == owner || parent_of(pid) == owner);
}

/* Depth-first search below w for a window whose name is title (and whose
 * owner is owner, when given). */
static Window find_window(Display* d, Window w, const char* title, long owner)
{
    char* name = NULL;
    if (XFetchName(d, w, &name) && name != NULL) {
        int same = strcmp(name, title) == 0;
        XFree(name);
        if (same && owned_by(d, w, owner))
            return w;
    }
    Window root, parent, *children = NULL;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && found == 0; i++)
        found = find_window(d, children[i], title, owner);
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

    Window target = 0;
    if (title != NULL) {
        Window w = 0;
        double until = now_s() + wait;
        XWindowAttributes a;
        /* Keys reach only a window that is on screen: wait until it is mapped. */
        for (;;) {
            w = find_window(d, DefaultRootWindow(d), title, pid);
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
        target = w;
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
        /* Another program's new window may have taken the focus meanwhile. */
        if (target != 0) {
            XSetInputFocus(d, target, RevertToPointerRoot, CurrentTime);
            XSync(d, False);
        }
        fake_key(d, code, True, CurrentTime);
        fake_key(d, code, False, CurrentTime);
        XSync(d, False);
    }
    XCloseDisplay(d);
    return 0;
}
