/* The table through which a shared library of a game's bundle offers an
 * extension class. The library "<Class>.so" exports the C function
 * solvane_extension_class_<Class>, which returns the class's table. Game
 * code reaches the methods through the extension functions of the package
 * that names the class; each call goes to entry(object, arguments...) with
 * the arguments converted to the codes the method lists. */
#ifndef SOLVANE_EXTENSION_CLASS_ABI_H
#define SOLVANE_EXTENSION_CLASS_ABI_H

#ifdef __cplusplus
extern "C" {
#endif

/* Arguments a method may take. */
#define SOLVANE_EXTENSION_MAX_ARGUMENTS 17

/* Type codes of arguments and results:
 *   "d" double    "f" float
 *   "c" int8_t    "C" uint8_t    "s" int16_t   "S" uint16_t
 *   "i" int32_t   "I" uint32_t   "l" int64_t   "L" uint64_t
 *   "*" const char* (UTF-8)      "@" const char* (UTF-8, an object's text)
 *   "v" nothing (results only)
 * A text result needs to stay valid only until the call returns. */
typedef struct SolvaneExtensionMethod {
    /* The method's name: the extension function's external name, followed
     * by one ':' per argument after the first part (e.g. "show:animated:"). */
    const char* selector;
    const char* returnType;
    int argumentCount;
    const char* argumentTypes[SOLVANE_EXTENSION_MAX_ARGUMENTS];
    /* Called as R entry(void* object, A0, A1, ...). */
    void (*entry)(void);
} SolvaneExtensionMethod;

typedef struct SolvaneExtensionClass {
    const char* name;
    /* Makes the class's one object for a game run; destroy ends it. */
    void* (*create)(void);
    void (*destroy)(void* object);
    int methodCount;
    const SolvaneExtensionMethod* methods;
} SolvaneExtensionClass;

typedef const SolvaneExtensionClass* (*SolvaneExtensionClassEntry)(void);

#ifdef __cplusplus
}
#endif

#endif
