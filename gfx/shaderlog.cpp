// Reading shader compiler and linker logs.

#include "gfx/shaderlog.h"

#include <stdio.h>
#include <string.h>

// ---------------------------------------------------------------- public functions

void gfx_firstcomplaint(const char* log, char* message, int size, int* line)
{
    const char* start = strstr(log, "error");
    if (start == nullptr)
        start = strstr(log, "ERROR");
    if (start == nullptr)
        start = log;
    while (start > log && start[-1] != '\n')
        start--;
    const char* end = strchr(start, '\n');
    int length = end != nullptr ? (int)(end - start) : (int)strlen(start);
    if (message != nullptr && size > 0)
        snprintf(message, (size_t)size, "%.*s", length, start);
    if (line == nullptr)
        return;
    *line = 0;
    const char* p = start;
    if (strncmp(p, "ERROR: ", 7) == 0)
        p += 7;
    int source = 0, at = 0;
    if (sscanf(p, "%d:%d", &source, &at) == 2 || sscanf(p, "%d(%d)", &source, &at) == 2)
        *line = at;
}
