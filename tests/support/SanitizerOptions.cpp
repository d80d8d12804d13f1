// Sanitizer settings of every test program.
//
// The leak check at exit walks the thread-local blocks of libraries loaded
// at run time, as it saw them handed out through __tls_get_addr. With the
// software GL driver loaded, that record holds a bad entry in some builds,
// and the walk crashes after every test has passed (the graphics, room and
// runner programs and the damaged-file children have all met it). Nothing of
// the runtime's own is kept only in those blocks, so they are not tracked.
//
// SDL's X11 video start-up loads the session bus library, whose failed bus
// connection keeps a read buffer in the library's own state; SDL_Quit
// unloads the library, and the buffer then looks leaked. It is not ours.
//
// libvorbisfile (1.3.7) keeps the serial numbers of the pages it read while
// opening a stream in a list of its own; when the headers then turn out
// damaged, the open fails and that list is never freed. The list never
// reaches the caller, so no caller can free it either.
#include "SanitizerOptions.h"

extern "C" __attribute__((weak)) const char* SolvaneProgramSanitizerOptions() { return ""; }

// Called while the sanitizer itself starts: nothing in it may be checked.
extern "C" __attribute__((no_sanitize("address", "undefined"))) const char* __asan_default_options()
{
    static char options[512];
    const char* parts[] = {"intercept_tls_get_addr=0", ":", SolvaneProgramSanitizerOptions()};
    int n = 0;
    for (const char* part : parts)
        for (; *part && n < int(sizeof options) - 1; ++part) options[n++] = *part;
    options[n] = '\0';
    return options;
}

extern "C" __attribute__((no_sanitize("address", "undefined"))) const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libvorbisfile.so\n";
}
