// A native extension that test games carry in their bundle: one function
// for each mix of argument and result types the runtime converts, and an
// extension class. Every
// call is appended to the file SOLVANE_EXTENSION_TRACE names, so that a
// test sees what arrived and in which order, the game's end included.
#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "platform/ExtensionClassAbi.h"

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

// Calls back into the runtime with the functions it hands over through
// RegisterCallbacks: without them a raise answers -1.
namespace {

using QueueMapEvent = void (*)(int map, int subtype);
using MakeMap = int (*)(int count, ...);
using AddNumber = int (*)(int map, const char* key, double value);
using AddText = int (*)(int map, const char* key, const char* text);

QueueMapEvent g_queueMapEvent = nullptr;
MakeMap g_makeMap = nullptr;
AddNumber g_addNumber = nullptr;
AddText g_addText = nullptr;

} // namespace

extern "C" {

void RegisterCallbacks(QueueMapEvent queue, MakeMap make, AddNumber addNumber, AddText addText)
{
    Trace("callbacks");
    g_queueMapEvent = queue;
    g_makeMap = make;
    g_addNumber = addNumber;
    g_addText = addText;
}

// Queues an asynchronous event of the subtype with a map of the text and
// the number, and two keys added to the map afterwards, one of each kind.
double cb_raise(const char* text, double number, double subtype)
{
    if (!g_queueMapEvent || !g_makeMap || !g_addNumber || !g_addText) return -1;
    const int map = g_makeMap(2, "text", 0.0, text, "number", number, static_cast<const char*>(nullptr));
    std::string shout = text;
    for (char& c : shout) c = char(std::toupper(static_cast<unsigned char>(c)));
    g_addNumber(map, "twice", 2 * number);
    g_addText(map, "shout", shout.c_str());
    g_queueMapEvent(map, int(subtype));
    return 1;
}

} // extern "C"

// An extension class the same library offers (as "TestClass.so" in the
// bundle): each method echoes its argument through one type code, so the
// game sees the conversion both ways, and the trace shows what arrived.
namespace {

struct TestObject {
    int calls = 0;
};

std::string g_classText;

void* CreateObject()
{
    Trace("class create");
    return new TestObject;
}

void DestroyObject(void* object)
{
    Trace("class destroy");
    delete static_cast<TestObject*>(object);
}

void OnLaunch(void*, const char* options) { Trace(std::string("class onLaunch [") + options + "]"); }
void InitObject(void*) { Trace("class Init"); }

template <typename T>
std::string Whole(T v)
{
    char text[64];
    if constexpr (std::is_signed_v<T>)
        std::snprintf(text, sizeof text, "%" PRId64, int64_t(v));
    else
        std::snprintf(text, sizeof text, "%" PRIu64, uint64_t(v));
    return text;
}

double EchoD(void*, double v) { Trace("class d " + Number(v)); return v; }
float EchoF(void*, float v) { Trace("class f " + Number(double(v))); return v; }
int8_t EchoC(void*, int8_t v) { Trace("class c " + Whole(v)); return v; }
uint8_t EchoUC(void*, uint8_t v) { Trace("class C " + Whole(v)); return v; }
int16_t EchoS(void*, int16_t v) { Trace("class s " + Whole(v)); return v; }
uint16_t EchoUS(void*, uint16_t v) { Trace("class S " + Whole(v)); return v; }
int32_t EchoI(void*, int32_t v) { Trace("class i " + Whole(v)); return v; }
uint32_t EchoUI(void*, uint32_t v) { Trace("class I " + Whole(v)); return v; }
int64_t EchoL(void*, int64_t v) { Trace("class l " + Whole(v)); return v; }
uint64_t EchoUL(void*, uint64_t v) { Trace("class L " + Whole(v)); return v; }

const char* Upper(void*, const char* text)
{
    Trace(std::string("class upper ") + text);
    g_classText = text;
    for (char& c : g_classText) c = char(std::toupper(static_cast<unsigned char>(c)));
    return g_classText.c_str();
}

const char* Wrap(void*, const char* text)
{
    Trace(std::string("class wrap ") + text);
    g_classText = std::string("[") + text + "]";
    return g_classText.c_str();
}

// Three kinds at once: a number, a text and a byte.
const char* Mix(void* object, double a, const char* b, int8_t c)
{
    const int calls = ++static_cast<TestObject*>(object)->calls;
    g_classText = Number(a) + "/" + b + "/" + Whole(c) + "/" + Whole(calls);
    Trace("class mix " + g_classText);
    return g_classText.c_str();
}

bool Flag(void*) { Trace("class flag"); return true; }
int64_t Quad(void*) { Trace("class quad"); return 7; }
const char* NoText(void*) { Trace("class notext"); return nullptr; }
void Poke(void*) { Trace("class poke"); }
double ShowOne(void*, double v) { Trace("class show: " + Number(v)); return 1; }
double ShowTwo(void*, double, double) { Trace("class show:animated:"); return 2; }
double FooBar(void*, double) { Trace("class foobar:"); return 3; }
double Odd(void*, bool b, double v) { Trace("class odd " + Whole(int(b)) + " " + Number(v)); return v; }

template <typename F>
void (*Fn(F f))(void)
{
    return reinterpret_cast<void (*)(void)>(f);
}

const SolvaneExtensionMethod kTestMethods[] = {
    {"onLaunch:", "v", 1, {"@"}, Fn(OnLaunch)},
    {"Init", "v", 0, {}, Fn(InitObject)},
    {"echo_d:", "d", 1, {"d"}, Fn(EchoD)},
    {"echo_f:", "f", 1, {"f"}, Fn(EchoF)},
    {"echo_c:", "c", 1, {"c"}, Fn(EchoC)},
    {"echo_C:", "C", 1, {"C"}, Fn(EchoUC)},
    {"echo_s:", "s", 1, {"s"}, Fn(EchoS)},
    {"echo_S:", "S", 1, {"S"}, Fn(EchoUS)},
    {"echo_i:", "i", 1, {"i"}, Fn(EchoI)},
    {"echo_I:", "I", 1, {"I"}, Fn(EchoUI)},
    {"echo_l:", "l", 1, {"l"}, Fn(EchoL)},
    {"echo_L:", "L", 1, {"L"}, Fn(EchoUL)},
    {"upper:", "*", 1, {"*"}, Fn(Upper)},
    {"wrap:", "@", 1, {"@"}, Fn(Wrap)},
    {"mix:text:byte:", "@", 3, {"d", "*", "c"}, Fn(Mix)},
    {"flag", "B", 0, {}, Fn(Flag)},
    {"quad", "q", 0, {}, Fn(Quad)},
    {"notext", "@", 0, {}, Fn(NoText)},
    {"poke", "v", 0, {}, Fn(Poke)},
    // Only show: takes one argument; foobar: never answers for foo.
    {"show:animated:", "d", 2, {"d", "d"}, Fn(ShowTwo)},
    {"show:", "d", 1, {"d"}, Fn(ShowOne)},
    {"foobar:", "d", 1, {"d"}, Fn(FooBar)},
    {"odd:value:", "d", 2, {"B", "d"}, Fn(Odd)},
};

const SolvaneExtensionClass kTestClass = {"TestClass", CreateObject, DestroyObject,
                                          int(sizeof kTestMethods / sizeof kTestMethods[0]), kTestMethods};

} // namespace

extern "C" const SolvaneExtensionClass* solvane_extension_class_TestClass() { return &kTestClass; }
