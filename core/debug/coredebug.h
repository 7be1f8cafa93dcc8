#pragma once
// Debug print channel of the core modules (file system, memory wrappers).
//
// The channel is silent: everything handed to it is discarded, so the core
// modules may describe what they do without producing output. Main thread
// only, like its callers.

// Nothing to set up or tear down; kept so that callers have one place to
// bring the channel up and down.
void _dbg_init(void);
void _dbg_shutdown(void);

// Accepts a printf format and its arguments and writes nothing.
void _dbg_printf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// No caller needs it; does nothing whatever the condition.
void _dbg_assert(int condition, const char* file, int line);

// Hands "Error: %s\n" with text to the channel.
void error(const char* text);
