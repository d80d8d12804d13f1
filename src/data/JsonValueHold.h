// Pieces the JSON conversions share: a value held while a tree is built (so
// a replacer or reviver that throws leaks nothing), and the call of a
// replacer or reviver.
#pragma once

#include "core/RValue.h"

struct JsonValueHold {
    RValue v;
    JsonValueHold() { SetUndefined(&v); }
    ~JsonValueHold() { RELEASE_RValue(&v); }
    JsonValueHold(const JsonValueHold&) = delete;
    JsonValueHold& operator=(const JsonValueHold&) = delete;
    // Hands the value over to out (which holds nothing to release).
    void MoveTo(RValue* out)
    {
        *out = v;
        SetUndefined(&v);
    }
};

// Calls callback with the key (null: the empty text) and a counted copy of
// value, with the global object as self (a bound method keeps its own);
// result (released first) receives the answer.
void JsonCallback(RValue* callback, const char* key, const RValue* value, RValue* result);
