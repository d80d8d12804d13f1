// Calling a script function for array elements: the argument records of one
// call, released on every exit (a callback that throws included).
#pragma once

#include <cstdint>

struct RValue;
class CInstance;


// Records for one callback: up to three arguments and the result slot, all
// undefined at first and released when the holder goes.
struct CallbackRecords {
    CallbackRecords();
    ~CallbackRecords();
    CallbackRecords(const CallbackRecords&) = delete;
    CallbackRecords& operator=(const CallbackRecords&) = delete;
    RValue* args;    // three records
    RValue* result;  // one record
private:
    alignas(16) unsigned char m_storage[4 * 16];
};

// Calls method with argc arguments from records.args into records.result
// (set to undefined first); the handler's self and other are passed on, and
// a bound method runs with its own self. Argument copies are released
// afterwards; the result stays for the caller.
void CallForElement(CInstance* self, CInstance* other, RValue* method, CallbackRecords& records, int argc);
