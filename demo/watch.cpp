// Polling watch of the show's files in a folder.

#include "demo/watch.h"

#include <stdio.h>
#include <string.h>
#include "platform/platform_fs.h"

// ---------------------------------------------------------------- types

// What stat says of a file; all zero while it does not exist.
struct s_filestamp {
    long long mtime_ns;
    long long size;
    long long inode;
    bool exists;
};

struct s_watched {
    char name[WATCH_MAXNAME];
    s_filestamp seen;  // the state last reported (or taken at the start)
    s_filestamp last;  // the state at the previous look
};

// ---------------------------------------------------------------- module state

static char watch_dir[1024];
static s_watched watch_files[WATCH_MAXFILES];
static int watch_count = 0;
static bool watch_on = false;
// Far enough in the past that the first poll after a start gets through the interval test,
// wherever the caller's clock begins.
static double watch_lastlook = -1e30;

// ---------------------------------------------------------------- internal functions

static bool same(const s_filestamp& a, const s_filestamp& b)
{
    return a.exists == b.exists && a.mtime_ns == b.mtime_ns && a.size == b.size && a.inode == b.inode;
}

static s_filestamp stamp(const char* name)
{
    // Room for the longest folder (1023), the slash, the longest name (63) and the terminator:
    // 1088 of 1090 bytes.
    char path[sizeof watch_dir + WATCH_MAXNAME + 2];
    snprintf(path, sizeof path, "%s/%s", watch_dir, name);
    s_filestamp s = {};
    s_platform_filestamp st;
    if (platform_filestamp(path, &st) != 0)
        return s;
    s.exists = true;
    s.mtime_ns = st.mtime_ns;
    s.size = st.size;
    s.inode = st.id;
    return s;
}

// ---------------------------------------------------------------- public functions

void Watch_Start(const char* dir, const char* const* names, int count)
{
    snprintf(watch_dir, sizeof watch_dir, "%s", dir);
    watch_count = 0;
    for (int i = 0; i < count && watch_count < WATCH_MAXFILES; i++) {
        // A name needs its terminator too, so 63 characters is the limit; a skipped name takes no
        // slot.
        if (strlen(names[i]) >= WATCH_MAXNAME)
            continue;
        s_watched& w = watch_files[watch_count++];
        snprintf(w.name, sizeof w.name, "%s", names[i]);
        // A file missing now keeps the all-zero stamp, so its later creation counts as a change.
        w.seen = w.last = stamp(w.name);
    }
    watch_on = true;
    watch_lastlook = -1e30;
}

void Watch_Stop()
{
    watch_on = false;
    watch_count = 0;
}

int Watch_Active()
{
    return watch_on;
}

// A save seen at poll 1 differs from last and is held back; at poll 2 it equals last but not seen,
// and is reported; at poll 3 it equals seen. The names returned point into watch_files, so the
// next Watch_Start may overwrite them.
int Watch_Poll(double now, double interval, const char** changed, int capacity)
{
    if (!watch_on || now - watch_lastlook < interval)
        return 0;
    watch_lastlook = now;
    int n = 0;
    for (int i = 0; i < watch_count; i++) {
        s_watched& w = watch_files[i];
        s_filestamp s = stamp(w.name);
        bool steady = same(s, w.last);
        w.last = s;
        if (!steady || !s.exists || same(s, w.seen))
            continue;
        // Leaving before seen is updated keeps this change pending for a later poll.
        if (n >= capacity)
            break;
        w.seen = s;
        changed[n++] = w.name;
    }
    return n;
}
