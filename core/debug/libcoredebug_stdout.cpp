// The debug channel of the core modules. It is deliberately silent: the
// file system describes every lookup and allocation, and the show's standard
// output is kept for its own progress lines.

#include "core/debug/coredebug.h"

void _dbg_init(void) {}

void _dbg_shutdown(void) {}

void _dbg_printf(const char* format, ...)
{
    (void)format;
}

void _dbg_assert(int condition, const char* file, int line)
{
    (void)condition;
    (void)file;
    (void)line;
}

void error(const char* text)
{
    _dbg_printf("Error: %s\n", text);
}
