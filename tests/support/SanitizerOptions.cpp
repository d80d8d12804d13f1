// Sanitizer settings of every test program.
//
// The leak check at exit walks the thread-local blocks of libraries loaded
// at run time, as it saw them handed out through __tls_get_addr. With the
// software GL driver loaded, that record holds a bad entry in some builds,
// and the walk crashes after every test has passed (the graphics, room and
// runner programs and the damaged-file children have all met it). Nothing of
// the runtime's own is kept only in those blocks, so they are not tracked.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
