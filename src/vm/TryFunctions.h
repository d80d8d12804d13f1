// The built-ins that compiled try statements call: "@@try_hook@@"(catch
// position, finally position) at the start of a try block, "@@try_unhook@@"
// when it is left normally and at the start of its catch block,
// "@@finish_catch@@" at the end of the catch block, "@@finish_finally@@" at
// the end of the finally block (passing an uncaught value on) and
// "@@throw@@"(value). Positions are byte offsets in the running code.
#pragma once

struct RValue;
class CInstance;

void F_JSTryHook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSTryUnHook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSFinishCatch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSFinishFinally(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSThrow(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
