// Test programs draw on Mesa's software GL. Its rasterizer threads outlive
// the devices the tests open and close, and the leak checker's thread
// suspension at exit can crash on them; the tests rasterize on the drawing
// thread instead (the pixels are the same). A value set outside is kept.
#include <cstdlib>

namespace {

const bool g_SingleThreadedRasterizer = [] {
    setenv("LP_NUM_THREADS", "0", 0);
    return true;
}();

} // namespace
