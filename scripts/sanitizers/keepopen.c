/* Preloaded into the sanitizer test runs: dlclose leaves every library
 * mapped. The leak checker runs at exit, after the OpenGL dispatcher has
 * unloaded its vendor library; with the library still mapped, the blocks
 * that library keeps are reported under its own name, which the
 * suppression list names, instead of under whatever module now covers the
 * addresses. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
