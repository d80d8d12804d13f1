// A native extension that test games carry in their bundle: one function
// for each mix of argument and result types the runtime converts. Every
// call is appended to the file SOLVANE_EXTENSION_TRACE names, so that a
// test sees what arrived and in which order, the game's end included.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string g_text;  // the last text given back: it must outlive the call

void Trace(const std::string& line)
{
    const char* path = std::getenv("SOLVANE_EXTENSION_TRACE");
    if (!path) return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

std::string Number(double d)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", d);
    return text;
}

} // namespace

extern "C" {

double ext_init()
{
    Trace("init");
    return 0;
}

double ext_final()
{
    Trace("final");
    return 0;
}

double ext_add(double a, double b)
{
    Trace("add " + Number(a) + " " + Number(b));
    return a + b;
}

const char* ext_repeat(const char* text, double times)
{
    Trace(std::string("repeat ") + text + " " + Number(times));
    g_text.clear();
    for (int i = 0; i < int(times); ++i) g_text += text;
    return g_text.c_str();
}

double ext_length(const char* text)
{
    Trace(std::string("length ") + text);
    return double(std::string(text).size());
}

const char* ext_join4(const char* a, double b, const char* c, double d)
{
    g_text = std::string(a) + "|" + Number(b) + "|" + c + "|" + Number(d);
    Trace("join4 " + g_text);
    return g_text.c_str();
}

double ext_weigh6(double a, double b, double c, double d, double e, double f)
{
    Trace("weigh6");
    return a + 10 * b + 100 * c + 1000 * d + 10000 * e + 100000 * f;
}

const char* ext_digits16(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                         double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15)
{
    const double all[] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15};
    g_text.clear();
    for (double d : all) g_text += char('0' + int(d) % 10);
    Trace("digits16 " + g_text);
    return g_text.c_str();
}

const char* ext_nothing()
{
    Trace("nothing");
    return nullptr;
}

double ext_twice(double a) { return 2 * a; }

} // extern "C"
