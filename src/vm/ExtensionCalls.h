// Extension functions (call indices above 500000) live in the platform
// layer, which sits above the interpreter: it hands over how to find one by
// name and how to call one by id at start-up (ExtensionCalls_Connect). Until
// then no name is an extension function's and no call reaches one.
#pragma once

struct CInstance;
struct RValue;

struct ExtensionCallHooks {
    // The id of the extension function of that name, or -1.
    int (*functionId)(const char* name) = nullptr;
    // Calls extension function `id`; false (result untouched) when no
    // function is bound to it.
    bool (*call)(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result) = nullptr;
};
void ExtensionCalls_Connect(const ExtensionCallHooks& hooks);

// The number of the extension function of that name, or -1.
int ExtensionFunctionId(const char* name);
// False when no function is bound to the id; the result stays as given.
bool ExtensionFunction_Call(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result);
