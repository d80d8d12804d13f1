// The handlers of the string script functions, spread over the String*.cpp
// files of this folder and registered by AddStringFunctions and
// AddStringBuildFunctions (MathFamilies.h).
#pragma once

#include <cstddef>

struct RValue;
class CInstance;

// A stretch of a string's bytes, as the split and trim handlers list them.
struct Piece {
    const char* text;
    size_t length;
};

#define STRING_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Characters, codes and lengths (StringFunctions.cpp).
STRING_HANDLER(F_Chr);
STRING_HANDLER(F_AnsiChar);
STRING_HANDLER(F_Ord);
STRING_HANDLER(F_StringLength);
STRING_HANDLER(F_StringByteLength);
STRING_HANDLER(F_StringCopy);
STRING_HANDLER(F_StringCharAt);
STRING_HANDLER(F_StringOrdAt);
STRING_HANDLER(F_StringByteAt);
STRING_HANDLER(F_StringSetByteAt);
STRING_HANDLER(F_StringDelete);
STRING_HANDLER(F_StringInsert);
STRING_HANDLER(F_StringRepeat);
STRING_HANDLER(F_StringStartsWith);
STRING_HANDLER(F_StringEndsWith);

// Searching, counting and replacing (StringSearchFunctions.cpp).
STRING_HANDLER(F_StringPos);
STRING_HANDLER(F_StringPosExt);
STRING_HANDLER(F_StringLastPos);
STRING_HANDLER(F_StringLastPosExt);
STRING_HANDLER(F_StringReplace);
STRING_HANDLER(F_StringReplaceAll);
STRING_HANDLER(F_StringCount);

// Case and character classes (StringCaseFunctions.cpp).
STRING_HANDLER(F_StringLower);
STRING_HANDLER(F_StringUpper);
STRING_HANDLER(F_StringLetters);
STRING_HANDLER(F_StringDigits);
STRING_HANDLER(F_StringLettersDigits);

// Text forms, templates and formatting (StringBuildFunctions.cpp).
STRING_HANDLER(F_String);
STRING_HANDLER(F_StringNoEscapes);
STRING_HANDLER(F_StringExt);
STRING_HANDLER(F_StringFormat);
STRING_HANDLER(F_StringHashToNewline);

// Trimming (StringTrimFunctions.cpp).
STRING_HANDLER(F_StringTrimStart);
STRING_HANDLER(F_StringTrimEnd);
STRING_HANDLER(F_StringTrim);

// Splitting, joining and concatenating (StringSplitFunctions.cpp).
STRING_HANDLER(F_StringSplit);
STRING_HANDLER(F_StringSplitExt);
STRING_HANDLER(F_StringJoin);
STRING_HANDLER(F_StringJoinExt);
STRING_HANDLER(F_StringConcat);
STRING_HANDLER(F_StringConcatExt);

// Visiting characters (StringForeach.cpp).
STRING_HANDLER(F_StringForeach);

#undef STRING_HANDLER
