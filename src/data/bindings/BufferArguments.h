// Argument reading shared by the buffer script functions.
#pragma once

#include "core/Error.h"
#include "core/RValue.h"
#include "data/BufferTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

// The buffer index of argument i: a buffer reference or a number; another
// reference type or an index outside the table is a script error.
inline int32_t BufferIndexArg(RValue* args, int i)
{
    return QXGetRef(args, i, kBufferRefType, g_BufferCapacity, static_cast<IBuffer* const*>(nullptr), false, false);
}

// The live buffer of argument i, or null after raising "Illegal Buffer
// Index %d" (or the given text).
inline IBuffer* BufferArg(RValue* args, int i, const char* refusal = "Illegal Buffer Index %d")
{
    const int32_t index = BufferIndexArg(args, i);
    IBuffer* buffer = GetIBuffer(index);
    if (!buffer) QXError(refusal, index);
    return buffer;
}

inline void SetBufferRef(RValue& result, int32_t index)
{
    RELEASE_RValue(&result);
    SetRef(&result, kBufferRefType, index);
}

inline void SetNumber(RValue& result, double value)
{
    RELEASE_RValue(&result);
    SetReal(&result, value);
}

// The handlers of the whole-buffer functions (BufferDataFunctions.cpp).
void F_BufferSave(RValue&, CInstance*, CInstance*, int, RValue*);
void F_BufferSaveExt(RValue&, CInstance*, CInstance*, int, RValue*);
void F_BufferLoad(RValue&, CInstance*, CInstance*, int, RValue*);
void F_BufferLoadExt(RValue&, CInstance*, CInstance*, int, RValue*);
void F_BufferLoadPartial(RValue&, CInstance*, CInstance*, int, RValue*);
void F_BufferCopy(RValue&, CInstance*, CInstance*, int, RValue*);
void F_BufferCopyStride(RValue&, CInstance*, CInstance*, int, RValue*);
void F_BufferFill(RValue&, CInstance*, CInstance*, int, RValue*);
void F_BufferMd5(RValue&, CInstance*, CInstance*, int, RValue*);
void F_BufferSha1(RValue&, CInstance*, CInstance*, int, RValue*);
void F_BufferCrc32(RValue&, CInstance*, CInstance*, int, RValue*);
void F_BufferBase64Encode(RValue&, CInstance*, CInstance*, int, RValue*);
void F_BufferBase64Decode(RValue&, CInstance*, CInstance*, int, RValue*);
void F_BufferBase64DecodeExt(RValue&, CInstance*, CInstance*, int, RValue*);
void F_BufferCompress(RValue&, CInstance*, CInstance*, int, RValue*);
void F_BufferDecompress(RValue&, CInstance*, CInstance*, int, RValue*);

// Registers buffer_get_surface, buffer_set_surface and their depth forms in
// their place (BufferSurfaceFunctions.cpp).
void RegisterBufferSurfaceFunctions();
// Registers the three functions that copy a vertex buffer's bytes
// (BufferVertexFunctions.cpp).
void RegisterBufferVertexFunctions();

// Registers the asynchronous save, load and group functions in their place
// (BufferAsyncFunctions.cpp).
void RegisterBufferAsyncFunctions();
