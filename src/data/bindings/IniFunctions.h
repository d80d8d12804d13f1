// The ini script functions: one ini document open at a time, read and
// changed by section and key, written back to the save area when closed.
#pragma once

struct RValue;
class CInstance;

void F_IniOpenFromString(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_IniOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_IniClose(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_IniReadString(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_IniReadReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_IniWriteString(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_IniWriteReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_IniKeyExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_IniSectionExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_IniKeyDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_IniSectionDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args);

// Drops an open document unwritten (a new start of the runner).
void IniFunctions_Reset();
