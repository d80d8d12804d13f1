// The value a catch block receives for a script error: a struct of class
// "QXQBLException" with "message", "longMessage", "script", "line" and
// "stacktrace", whose prototype has the class "[[QXQBLException]]"; and the
// texts back from such a struct when it ends at the top level.
#pragma once

struct RValue;
struct QXErrorRecord;
class QXQBLException;

// out (its old content not released) becomes the error struct.
void TryError_MakeStruct(RValue* out, const QXErrorRecord& error);
// Whether the value is an error struct; when it is, the native exception
// that carries its texts to the top level is thrown.
bool TryError_ThrowIfErrorStruct(const RValue* value);
