// Code objects: one runnable piece of game code (an event's action, a
// script, a function defined inside a script, room creation code ...) made
// from an entry of the code chunk. It holds the bytecode buffer that points
// at the entry's words in place, its name, argument and local counts, and
// for constant code (kind 3) the value it yields.
#pragma once

#include <cstdint>

#include "core/RValue.h"

class CInstance;
class QXObjectBase;
class VMBuffer;

enum CodeKind : int32_t {
    CODE_KIND_NORMAL = 1,
    CODE_KIND_FLAGGED = 2,   // made with the constructor's flag set
    CODE_KIND_CONSTANT = 3,  // running it yields the stored value
};

// Bit 31 of a code index marks constructor code; bits 0-30 are the index.
constexpr uint32_t kCodeConstructorBit = 0x80000000u;
// Code flags (m_codeFlags).
constexpr uint32_t kCodeUsesArgumentsObject = 1u << 0;
constexpr uint32_t kCodeLocalsOutliveCall = 1u << 1;
constexpr uint32_t kCodeNoLocalsObject = 1u << 2;
constexpr uint32_t kCodeIsConstructor = 1u << 31;

class CCode {
public:
    // Made from code entry (index & 0x7FFFFFFF) of the game data and put at
    // the head of the list of all code objects.
    CCode(uint32_t index, bool flag);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    CCode* m_pNext = nullptr;          // list of all code objects (pFirstCode)
    int32_t m_kind = CODE_KIND_NORMAL;
    uint8_t m_compiled = 0;
    const char* m_pSource = nullptr;   // source text from the debug side file, else null
    RValue m_value;                    // what constant code yields
    VMBuffer* m_pVM = nullptr;         // the code words, owned
    VMBuffer* m_pVMDebugInfo = nullptr;  // offset-to-source pairs, owned (its words are the side file's)
    const char* m_pSourceCopy = nullptr;
    const char* m_pName = nullptr;     // the entry's name; null beyond the code chunk
    int32_t m_index = 0;               // code index, bits 0-30 of the constructor's argument
    const void* m_pNative = nullptr;   // natively compiled code only: never set here
    uint8_t m_unlinked = 0;            // set: the destructor leaves the list alone
    int32_t m_startOffset = 0;         // sub-function format: start inside shared words
    int32_t m_localCount = 0;
    int32_t m_argumentCount = 0;
    uint32_t m_codeFlags = 0;
    QXObjectBase* m_pStatic = nullptr; // the code's statics, made on demand
};

// The code entry table: entries made by Code_CreateEntry, owned by the table.
extern CCode** ppCodeEntries;
extern int32_t nCodeCurrEntry;
extern int32_t nCodeEntries;
// Every code object, newest first.
extern CCode* pFirstCode;
extern int32_t TotalCodeBlocks;
// The game's code is natively compiled: never set in the bytecode runtime.
extern bool fQXC;

// Appends an entry holding a code object for the index (null for -1 or when
// the game has no bytecode) and answers its number; 0 when the table cannot grow.
int Code_CreateEntry(uint32_t index, bool flag);
// The entry's code object; null outside 0 .. nCodeCurrEntry - 1.
CCode* Code_GetEntry(int entry);

// Running code: constant code assigns its value to the result; bytecode runs
// in the interpreter with the running call's arguments (its returned value
// moves into result). Both answer true.
bool ExecuteIt(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags);
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags);
bool Code_Execute_Special(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags);

// The text a method value shows: "function", then a space and the method's
// name when it has one.
void F_QBL_Method_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Deletes the entry table's code objects and empties the table, so a restart
// numbers entries from 0 again.
void FINALIZE_Code_Main();
