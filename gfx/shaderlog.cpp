// Shader texts with the prelude, and reading shader compiler and linker logs.

#include "gfx/shaderlog.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// ---------------------------------------------------------------- internal functions

// ---------------------------------------------------------------- public functions

const char* gfx_directive(const char* line, const char* end, const char* name)
{
    const char* p = line;
    while (p < end && (*p == ' ' || *p == '\t'))
        p++;
    // The end test comes first, so a line of blanks alone is refused without reading past the
    // range.
    if (p == end || *p != '#')
        return nullptr;
    p++;
    while (p < end && (*p == ' ' || *p == '\t'))
        p++;
    size_t n = strlen(name);
    // Comparing lengths first keeps the match from running on beyond end into the next line of the
    // text.
    if ((size_t)(end - p) < n || strncmp(p, name, n) != 0)
        return nullptr;
    p += n;
    // A longer word is refused: looking for "line" must not accept "#lines" or "#line_2".
    if (p < end && (isalnum((unsigned char)*p) || *p == '_'))
        return nullptr;
    return p;
}

char* gfx_withprelude(const char* source, const char* prelude)
{
    // The version line, with its line break, stays in front.
    const char* eol = strchr(source, '\n');
    const char* first_end = eol != nullptr ? eol : source + strlen(source);
    bool versioned = gfx_directive(source, first_end, "version") != nullptr;
    const char* rest = source;
    int next = 1;  // the number of the shader's first line after the prelude
    if (versioned) {
        rest = eol != nullptr ? eol + 1 : first_end;
        next = 2;
    }
    size_t head = (size_t)(rest - source);
    size_t plen = strlen(prelude);
    // A prelude lacking a final line break gets one, since a directive must begin on its own line.
    bool closed = plen == 0 || prelude[plen - 1] == '\n';
    char enter[32], leave[32];
    snprintf(enter, sizeof enter, "#line 0 %d\n", GFX_SOURCE_PRELUDE);
    snprintf(leave, sizeof leave, "#line %d %d\n", next - 1, GFX_SOURCE_SHADER);
    // A version line without a line break of its own gets one.
    bool open_version = versioned && eol == nullptr;
    // The last 1 is for the terminator, which the final sprintf writes. This sum must match the
    // pieces copied below, because nothing there checks for room.
    size_t total = head + (open_version ? 1 : 0) + strlen(enter) + plen + (closed ? 0 : 1) + strlen(leave) +
                   strlen(rest) + 1;
    char* text = (char*)malloc(total);
    if (text == nullptr)
        return nullptr;
    char* p = text;
    memcpy(p, source, head);
    p += head;
    if (open_version)
        *p++ = '\n';
    p += sprintf(p, "%s", enter);
    memcpy(p, prelude, plen);
    p += plen;
    if (!closed)
        *p++ = '\n';
    p += sprintf(p, "%s%s", leave, rest);
    return text;
}

void gfx_firstcomplaint(const char* log, char* message, int size, int* line, int* source)
{
    // Lower case is tried over the whole log before upper case, so a later "error" wins over an
    // earlier "ERROR".
    const char* start = strstr(log, "error");
    if (start == nullptr)
        start = strstr(log, "ERROR");
    if (start == nullptr)
        start = log;
    // Backs up to the start of the line, because the place stands before the word in some formats.
    while (start > log && start[-1] != '\n')
        start--;
    const char* end = strchr(start, '\n');
    int length = end != nullptr ? (int)(end - start) : (int)strlen(start);
    if (message != nullptr && size > 0)
        snprintf(message, (size_t)size, "%.*s", length, start);
    if (line != nullptr)
        *line = 0;
    if (source != nullptr)
        *source = 0;
    const char* p = start;
    if (strncmp(p, "ERROR: ", 7) == 0)
        p += 7;
    int string = 0, at = 0;
    if (sscanf(p, "%d:%d", &string, &at) == 2 || sscanf(p, "%d(%d)", &string, &at) == 2) {
        if (line != nullptr)
            *line = at;
        if (source != nullptr)
            *source = string;
    }
}
