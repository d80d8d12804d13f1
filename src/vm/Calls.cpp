// Calls and returns: built-in functions, scripts (frames on the running
// activation's value stack), method values, and the returns that end script
// frames.
#include "vm/Calls.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/GameOptions.h"
#include "core/ObjectBase.h"
#include "core/ScriptRef.h"
#include "vm/ArgumentReaders.h"
#include "vm/BuiltinCall.h"
#include "vm/CallFrames.h"
#include "vm/Code.h"
#include "vm/Exceptions.h"
#include "vm/ExtensionCalls.h"
#include "vm/FunctionTable.h"
#include "vm/Instructions.h"
#include "vm/Interpreter.h"
#include "vm/Script.h"
#include "vm/StructRuntimeHooks.h"
#include "vm/TryRecords.h"
#include "vm/VM.h"
#include "vm/VMBuffer.h"
#include "vm/VMError.h"
#include "vm/VmModule.h"
#include "vm/VmNeighbourState.h"
#include "vm/WithBlocks.h"

namespace {

inline CInstance* AsInstance(QXObjectBase* object) { return reinterpret_cast<CInstance*>(object); }
inline RValue* ValueAt(uint8_t* p) { return reinterpret_cast<RValue*>(p); }

// Damaged code can leave the value stack unbalanced, so that a return finds
// no frame where its frame should be: the game ends with an error. Nothing
// of the frame can be trusted, so no script code may go on.
[[noreturn]] void CorruptStack(VMExec* exec, const void* frame)
{
    ReleaseConsoleOutput("Script value stack corrupt: bad frame marker at %p\n", frame);
    // Error suppression is lifted for this one message and put back afterwards, so a game that
    // runs with errors suppressed still reports the corrupt stack before it ends.
    const bool suppressed = fSuppressErrors;
    fSuppressErrors = false;
    VMError(exec, "Script value stack corrupt: the code returned past its frame");
    fSuppressErrors = suppressed;
    abort();  // only when the error did not end the game
}

// Releases `count` 16-byte values from sp up and leaves result in the
// deepest of those slots; answers the new stack pointer.
inline uint8_t* ReplaceByResult(uint8_t* sp, int count, const RValue& result)
{
    // The stack grows towards lower addresses, so sp is the top value and sp + (count - 1) * 16
    // the deepest. With count 3 the values at sp, sp + 16 and sp + 32 are released, the result
    // goes to sp + 32 and the stack shrinks by two slots. With count 0 nothing is released and the
    // result is pushed at sp - 16. The result is moved in as raw bytes, so the caller must not
    // release it as well.
    RValue* values = ValueAt(sp);
    for (int i = 0; i < count; ++i) RELEASE_RValue(&values[i]);
    uint8_t* dest = sp + count * 16 - 16;
    StackWrite(dest, result);
    return dest;
}

inline uint8_t* ReplaceByUndefined(uint8_t* sp, int count)
{
    RValue undefined;
    SetUndefined(&undefined);
    return ReplaceByResult(sp, count, undefined);
}

inline uint8_t* CallBuiltin(int32_t index, int argc, uint8_t* sp, VMExec* exec, bool contextEntry)
{
    // The unsigned comparison also rejects negative indices. After the error sp comes back
    // unchanged, with the arguments still on the stack and no result written.
    if (uint32_t(index) >= uint32_t(g_FunctionCount)) [[unlikely]] {
        VMError(exec, "call to non-existent function %d", index);
        return sp;
    }
    return CallBuiltinOnStack(&g_pFunctions[index], argc, sp, exec, contextEntry);
}

// Calls extension function `id` with the argc arguments at sp; a call of an
// id no function is bound to gives undefined.
uint8_t* CallExtension(int32_t id, int argc, uint8_t* sp, VMExec* exec)
{
    RValue result;
    SetUndefined(&result);
    ExtensionFunction_Call(AsInstance(exec->pSelf), AsInstance(exec->pOther), id, argc, ValueAt(sp), &result);
    // The function may have run script code in an activation of its own, so this one is made
    // current again before the interpreter goes on.
    pCurrentExec = exec;
    // While an exception unwinds, no result may reach the stack: it is released here and sp stays
    // where it was, the arguments still above it.
    if (fDoExceptionUnwind) [[unlikely]] {
        RELEASE_RValue(&result);
        return sp;
    }
    return ReplaceByResult(sp, argc, result);
}

// A method call of extension function `id`: the callee and its target lie
// below the argc arguments and go with them.
uint8_t* CallExtensionMethod(int32_t id, int argc, uint8_t* sp, VMExec* exec)
{
    RValue result;
    SetUndefined(&result);
    // The callee and its target fill two 16-byte slots at sp, so the arguments start at sp + 32.
    ExtensionFunction_Call(AsInstance(exec->pSelf), AsInstance(exec->pOther), id, argc, ValueAt(sp + 32), &result);
    pCurrentExec = exec;
    if (fDoExceptionUnwind) [[unlikely]] {
        RELEASE_RValue(&result);
        return sp;
    }
    // The two extra slots are the callee and the target, which are released together with the
    // arguments.
    return ReplaceByResult(sp, argc + 2, result);
}

// Tells whether a value names a function by number instead of being a method object. A reference
// carries its type in the upper 32 bits and counts when that type is a script.
bool IsDesignator(const RValue* value)
{
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return true;
    case VALUE_REF:
        return uint32_t(uint64_t(value->v64) >> 32) == REF_SCRIPT;
    default:
        return false;
    }
}

// Valid indices are those inside the built-in table and, from kScriptCallIndexBase on, those whose
// script exists. CallValue and QXQBL_CallMethod index g_pFunctions without another check, relying
// on this one.
bool IndexIsCallable(int32_t index)
{
    if (index >= 0 && index < g_FunctionCount) return true;
    // Extension functions (above 500000) have no names until packages load.
    return index >= kScriptCallIndexBase && Script_Data(index - kScriptCallIndexBase) != nullptr;
}

// Null when the method binds no self, and also for a null method, so callers that found their
// callee by number can ask without testing first.
QXObjectBase* BoundSelf(const CScriptRef* method)
{
    return (method && method->m_boundSelf.Kind() == VALUE_OBJECT) ? method->m_boundSelf.pObj : nullptr;
}

// What a target value names as self or other: numbers the running self,
// pointers and structs their object, references the instance they name.
enum class TargetKind { Number, Object, Reference, Other };

// Bools, strings and undefined fall under Other: they name no object, and each caller picks its
// own fallback for them.
TargetKind KindOfTarget(const RValue* target)
{
    switch (target->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
        return TargetKind::Number;
    case VALUE_PTR:
    case VALUE_OBJECT:
        return TargetKind::Object;
    case VALUE_REF:
        return TargetKind::Reference;
    default:
        return TargetKind::Other;
    }
}

// The lower 32 bits of the reference are the instance's id. The answer can be null, which both
// callers replace by the running self.
QXObjectBase* ReferencedObject(const RValue* target, VMExec* exec)
{
    return QXQBL_GetObject(exec->pSelf, exec->pOther, int32_t(target->v64));
}

// The script method's self and other (the method object, if any, may bind
// self); the callee came from a number when method is null.
void ScriptMethodContext(const CScriptRef* method, const RValue* target, VMExec* exec, QXObjectBase*& self,
                         QXObjectBase*& other)
{
    const bool fromStruct = method != nullptr;
    auto byTarget = [&](QXObjectBase* fallback) -> QXObjectBase* {
        switch (KindOfTarget(target)) {
        case TargetKind::Number: return exec->pSelf;
        case TargetKind::Object: return target->Kind() == VALUE_PTR ? static_cast<QXObjectBase*>(target->ptr) : target->pObj;
        case TargetKind::Reference: {
            QXObjectBase* object = ReferencedObject(target, exec);
            return object ? object : exec->pSelf;
        }
        default: return fallback;
        }
    };
    self = exec->pSelf;
    other = exec->pOther;
    if (QXObjectBase* bound = BoundSelf(method)) {
        self = bound;
        if (fromStruct && strictMethodOther) other = byTarget(other);
    } else {
        if (fromStruct && strictMethodOther) other = exec->pSelf;
        self = byTarget(nullptr);
    }
}

// A locals object for a method call of code, linked to the method's
// captured scope.
QXObjectBase* MethodLocals(const CScriptRef* method, CCode* code)
{
    // Null means that the call brings no locals of its own: there is no code, or its flags say
    // that it needs no locals object.
    if (!code || (code->m_codeFlags & kCodeNoLocalsObject)) return nullptr;
    QXObjectBase* locals = QXAllocLocalStackNew(VM_LocalCount(code));
    if (locals && method && method->m_staticValue.Kind() == VALUE_OBJECT) locals->m_pPrevObject = method->m_staticValue.pObj;
    return locals;
}

// Enters a script through a method value or a number. The callee's body has not run when this
// returns: a frame is set up and the interpreter loop carries on inside it.
uint8_t* CallScriptMethod(CScript* script, const CScriptRef* method, int argc, uint8_t* sp, VMExec* exec)
{
    RValue* callee = ValueAt(sp);
    RValue* target = callee + 1;
    QXObjectBase* self;
    QXObjectBase* other;
    // Context and locals are worked out before the callee and target are released, because both
    // read the method and the target value. After the releases the method pointer is not used
    // again.
    ScriptMethodContext(method, target, exec, self, other);
    CCode* code = script->GetCode();
    QXObjectBase* locals = MethodLocals(method, code);
    RELEASE_RValue(callee);
    RELEASE_RValue(target);

    // DoCallScript raises callDepth when it enters a frame. An unchanged depth therefore means
    // that the call already ended with undefined on the stack, and no return will follow to clean
    // up the locals.
    const int32_t depth = exec->callDepth;
    sp = DoCallScript(script, argc, sp + 32, exec, locals);
    if (exec->callDepth == depth) {
        // No frame was entered (no code): the locals are not needed.
        if (locals) QXObjectBase::Free(locals, true);
        return sp;
    }
    // EnterScriptFrame marks locals handed to it as borrowed, which would keep LeaveScriptFrame
    // from freeing them. Clearing the mark passes them to the frame, except for code whose locals
    // must outlive the call.
    if (locals && !(code->m_codeFlags & kCodeLocalsOutliveCall)) exec->localsBorrowed = 0;
    // This has to follow DoCallScript: EnterScriptFrame saves the running self and other in the
    // header as the caller's. Set earlier, the callee's context would be saved there and given
    // back to the caller on return.
    exec->pSelf = self;
    exec->pOther = other;
    CurrentArrayOwner = reinterpret_cast<intptr_t>(self);
    return sp;
}

// Runs a built-in to its end, on a table entry (function set, method null) or a method value
// (function null). Unlike a script call it leaves the finished result on the stack.
uint8_t* CallNativeMethod(CScriptRef::BuiltInHandler routine, RFunction* function, const CScriptRef* method, int argc,
                          uint8_t* sp, VMExec* exec)
{
    RValue* target = ValueAt(sp) + 1;
    QXObjectBase* self = exec->pSelf;
    // By default the built-in sees the running self as other, since the call moves self to the
    // target. A target that names nothing keeps the running other instead.
    QXObjectBase* other = exec->pSelf;
    if (QXObjectBase* bound = BoundSelf(method)) {
        self = bound;
    } else {
        switch (KindOfTarget(target)) {
        case TargetKind::Number: break;
        case TargetKind::Object:
            self = target->Kind() == VALUE_PTR ? static_cast<QXObjectBase*>(target->ptr) : target->pObj;
            break;
        case TargetKind::Reference:
            self = ReferencedObject(target, exec);
            if (!self) {
                // If the error returns, the call still goes ahead, on the running self.
                QXError("Unable to get object for index %d\n", int32_t(target->v64));
                self = exec->pSelf;
            }
            break;
        case TargetKind::Other:
            other = exec->pOther;
            break;
        }
    }
    // Needed for bound methods, which skip the switch above: their other also stays the running
    // one when the target names nothing.
    if (KindOfTarget(target) == TargetKind::Other) other = exec->pOther;

    RValue result;
    SetUndefined(&result);
    {
        // A method value has no table entry, so the function already noted as current stays so,
        // and the argument count to fill comes from the method instead.
        CurrentFunction running(function ? function : pFunction);
        ContextStackScope entry(nullptr);
        RunBuiltin(routine, function ? function->f_argnumb : DeclaredLength(method), result, AsInstance(self),
                   AsInstance(other), argc, ValueAt(sp + 32));
    }
    pCurrentExec = exec;
    if (fDoExceptionUnwind) [[unlikely]] {
        RELEASE_RValue(&result);
        return sp;
    }
    return ReplaceByResult(sp, argc + 2, result);
}

// DoCall with the callee on the stack: callee value, target value, then the
// arguments.
uint8_t* CallValue(uint32_t word, uint8_t* sp, VMExec* exec)
{
    const int argc = int(word & 0xFFFF);
    RValue* callee = ValueAt(sp);
    CScriptRef* method = nullptr;
    int32_t index = -1;
    if (IsDesignator(callee)) {
        // Failures from here on replace callee, target and arguments by one undefined, so the
        // calling code finds the stack as after a finished call. With two arguments, four slots
        // become one.
        index = INT32_RValue(callee);
        if (!IndexIsCallable(index)) {
            VMError(exec, "attempting to call invalid function with script index %d", index);
            return ReplaceByUndefined(sp, argc + 2);
        }
    } else if (!(method = MethodOf(callee))) {
        // An unset callee gives a reference error and other values a type error, which
        // fJSIgnoreBadRefs silences. The reference error is not affected by that option.
        if (fDebugLenientLookups) {
            // A debugger's expression answers undefined instead.
        } else if (callee->Kind() == VALUE_UNSET)
            JSThrowReferenceError("Invalid callv target");
        else if (!fJSIgnoreBadRefs)
            JSThrowTypeError("Invalid callv target #2");
        // Ignored: the call gives undefined.
        return ReplaceByUndefined(sp, argc + 2);
    }

    // The kinds are tried in a fixed order, so a method that has a script runs it whatever else is
    // set. Extension index 0 is valid; a negative one means none.
    if (method) {
        if (method->m_pScript) return CallScriptMethod(method->m_pScript, method, argc, sp, exec);
        if (method->m_builtIn) return CallNativeMethod(method->m_builtIn, nullptr, method, argc, sp, exec);
        if (method->m_extensionIndex >= 0) return CallExtensionMethod(method->m_extensionIndex, argc, sp, exec);
        JSThrowTypeError("Invalid callv target #1");
        return ReplaceByUndefined(sp, argc + 2);
    }
    // An index below kScriptCallIndexBase got past IndexIsCallable by lying inside the table, so
    // it can be used directly.
    if (index < kScriptCallIndexBase) {
        RFunction* function = &g_pFunctions[index];
        return CallNativeMethod(function->f_routine, function, nullptr, argc, sp, exec);
    }
    if (CScript* script = Script_Data(index - kScriptCallIndexBase))
        return CallScriptMethod(script, nullptr, argc, sp, exec);
    return CallExtensionMethod(index - kExtensionCallIndexBase, argc, sp, exec);
}

} // namespace

// Sets up the frame of a script call and points exec at the script's first handler. The answer is
// the new stack top, the frame header's address; PerformReturn undoes the frame later. A missing
// script leaves the stack alone after the error, while a script without code finishes at once with
// undefined.
uint8_t* DoCallScript(CScript* script, int argc, uint8_t* sp, VMExec* exec, QXObjectBase* locals)
{
    if (!script) {
        VMError(exec, "call to non-existent script\n");
        return sp;
    }
    CCode* code = script->GetCode();
    if (!code || !code->m_pVM) {
        // Nothing to run: the call gives undefined.
        return ReplaceByUndefined(sp, argc);
    }
    if (fVMTrace) DebugConsoleOutput("script call = %s\n", script->m_pName ? script->m_pName : "");
    if ((code->m_codeFlags & kCodeIsConstructor) && QXCConstructorCalledFromNew <= 0)
        QXError("calling a constructor directly - constructors should only be called using new");

    // The frame holds at least the declared number of arguments. With 3 declared and 1 given,
    // missing is 2: the argument moves down 32 bytes and slots 1 and 2 become undefined. With 5
    // given, count becomes 5; the extra ones stay and are released on return.
    int count = code->m_argumentCount;
    const int missing = count > argc ? count - argc : 0;
    // Room for the missing arguments and the frame header.
    const int room = missing * 16 + kFrameHeaderBytes + 64;
    // The free space lies between pStack and sp. Growing answers a new sp, so addresses into the
    // stack, argArea included, must be taken after this line.
    if (sp - exec->pStack < room) sp = VM_GrowStack(exec, sp, room);
    uint8_t* argArea = sp;
    if (missing > 0) {
        argArea = sp - missing * 16;
        // Argument 0 has the lowest address, so room for later arguments is made by shifting the
        // given ones down. The ranges can overlap, hence memmove: 3 arguments moved by one slot
        // share two slots.
        memmove(argArea, sp, size_t(argc) * 16);
        for (int i = argc; i < count; ++i) SetUndefined(ValueAt(argArea) + i);
    } else {
        count = argc;
    }

    VMBuffer* const buffer = code->m_pVM;
    // Handlers are prepared on first use. This must come before the frame is entered, because
    // SwitchCode copies the handler and offset tables into exec.
    if (!buffer->m_pHandlers) [[unlikely]]
        buffer->convertBuffer();
    // The current position is passed as the return position, so it must be read before the next
    // line overwrites it. The null resume makes the header store it.
    VMFrameHeader* header = EnterScriptFrame(exec, code, buffer, argArea, count, exec->pos, nullptr, locals);
    exec->pos = code->m_startOffset;
    // The length and offset map are the callee's by now, as EnterScriptFrame has switched exec to
    // its code.
    TakeNextHandler(exec, exec->pos, exec->codeLength, exec->pOffsetMap);
    return reinterpret_cast<uint8_t*>(header);
}

// Ends the running script frame and resumes its caller. The answer is the address just past the
// callee's arguments; DoExit puts its result in the slot below it. Values left on the callee's
// part of the stack are dropped without a release, so a return value must be read out first.
uint8_t* PerformReturn(VMExec* exec)
{
    auto* header = reinterpret_cast<VMFrameHeader*>(exec->pFrame);
    if (!header || header->marker != kFrameMarker) CorruptStack(exec, header);
    // With-blocks the frame did not leave.
    VM_FreeWithLists(exec, reinterpret_cast<uint8_t*>(header));
    // A header without a buffer records no caller code to go back to, so the depth drops and the
    // rest of exec stays as it is. No arguments are released here.
    if (!header->buffer) {
        --exec->callDepth;
        return exec->pFrame + kFrameHeaderBytes;
    }
    const int32_t returnPosition = FrameReturnPosition(header);
    uint8_t* const past = LeaveScriptFrame(exec, header);
    // LeaveScriptFrame leaves the position to its caller. It is resolved after that call, since it
    // belongs to the caller's code and needs the caller's offset map.
    exec->pos = returnPosition;
    TakeNextHandler(exec, exec->pos, exec->codeLength, exec->pOffsetMap);
    // Try statements the frame did not leave end with it.
    if (header->tryRecords) [[unlikely]]
        TryRecord_FreeFrame(header);
    // The header could still be read after leaving, because its bytes stay in place until
    // something is pushed over them.
    return past;
}

// Frames entered by the release loop keep just their resume record. This writes the position into
// their headers for code that reads returnPosition directly, such as the call stack listings.
// Repeating it changes nothing, and the walk stops at a damaged header or one without a buffer.
void VM_CompleteFrames(VMExec* exec)
{
    if (!exec->pStack) return;
    for (auto* header = reinterpret_cast<VMFrameHeader*>(exec->pFrame);
         header && header->marker == kFrameMarker && header->buffer; header = CallerFrameOf(header))
        header->returnPosition = FrameReturnPosition(header);
}

// Kept out of line so that LeaveScriptFrame, inlined into its users, stays small. It is handed the
// arguments from the first one that needs a release.
[[gnu::noinline]] void ReleaseArgumentsFrom(RValue* args, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) RELEASE_RValue(&args[i]);
}

bool CallArgumentsOnStack(VMExec* exec, const uint8_t* sp, int count)
{
    // The frame header lies above sp, so the distance is what the running code has pushed. With 40
    // bytes held, 2 values (32 bytes) pass and 3 (48 bytes) are refused.
    const int64_t held = exec->pFrame - sp;
    if (int64_t(count) * 16 <= held) [[likely]]
        return true;
    // Damaged code: the values would be read from beyond the running frame.
    VMError(exec, "call of %d values with only %lld bytes on the stack", count, static_cast<long long>(held));
    return false;
}

// Calls a built-in whose index is the operand. It differs from the same call through DoCall in
// asking CallBuiltinOnStack for a context entry.
uint8_t* DoCallLibrary(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* exec)
{
    const int argc = int(word & 0xFFFF);
    if (!CallArgumentsOnStack(exec, sp, argc)) return sp;
    return CallBuiltin(StackRead<int32_t>(operand), argc, sp, exec, true);
}

uint8_t* DoCallQBL(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* exec)
{
    const int argc = int(word & 0xFFFF);
    if (!CallArgumentsOnStack(exec, sp, argc)) return sp;
    const int32_t index = StackRead<int32_t>(operand);
    // An index without a script gives null here, which DoCallScript reports.
    return DoCallScript(Script_Data(index - kScriptCallIndexBase), argc, sp, exec, nullptr);
}

// The general call: type 5 takes the callee from the stack, type 2 takes an index from the
// operand. The argument count is the low 16 bits of the instruction word.
uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* exec)
{
    const int type = Instr_Type1(word);
    int argc = int(word & 0xFFFF);
    // A call by value also takes the callee and its target.
    if (!CallArgumentsOnStack(exec, sp, type == 5 ? argc + 2 : argc)) return sp;
    if (type == 5) return CallValue(word, sp, exec);
    if (type != 2) {
        VMError(exec, "DoCall :: Execution Engine type error");
        return sp;
    }
    const int32_t index = StackRead<int32_t>(operand);
    // The index range picks the kind of callee: below kScriptCallIndexBase a built-in, above
    // kExtensionCallIndexBase an extension function. What remains is scripts, with one index set
    // aside for a script named by an argument.
    if (index < kScriptCallIndexBase) return CallBuiltin(index, argc, sp, exec, false);
    if (index > kExtensionCallIndexBase) return CallExtension(index - kExtensionCallIndexBase, argc, sp, exec);
    if (index == kExtensionCallIndexBase - 1) {
        // The script's full call index is the top argument; it is dropped.
        CScript* script = nullptr;
        // With 3 values on the stack, the one at sp names the script and the other 2 are its
        // arguments. With none, script stays null and DoCallScript reports it.
        if (argc > 0) {
            const int32_t full = QXGetInt32(ValueAt(sp), 0);
            sp += 16;
            --argc;
            script = Script_Data(full - kScriptCallIndexBase);
        }
        return DoCallScript(script, argc, sp, exec, nullptr);
    }
    return DoCallScript(Script_Data(index - kScriptCallIndexBase), argc, sp, exec, nullptr);
}

// Returns the typed item on top of the stack. It is copied out before PerformReturn takes the
// frame down. Strings and whole values are moved without touching reference counts, so the
// reference the stack held passes to the result slot.
uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* exec)
{
    // The returned item as a script value, so the caller always gets a
    // well-formed 16-byte slot.
    RValue value;
    // The size of the item on the stack, which can be smaller than the 16-byte slot of the result;
    // -1 marks an unknown type.
    int bytes;
    switch ((word >> 16) & 0xFF) {
    case 0: SetReal(&value, StackRead<double>(sp)); bytes = 8; break;
    case 1: SetReal(&value, double(StackRead<float>(sp))); bytes = 4; break;
    case 2: SetInt32(&value, StackRead<int32_t>(sp)); bytes = 4; break;
    case 3: SetInt64(&value, StackRead<int64_t>(sp)); bytes = 8; break;
    case 4: SetBool(&value, StackRead<int32_t>(sp) != 0); bytes = 4; break;
    case 5: value = StackRead<RValue>(sp); bytes = 16; break;
    case 6:
        value.pRefString = StackRead<RefString*>(sp);
        value.flags = 0;
        value.kind = VALUE_STRING;
        bytes = 8;
        break;
    case 15: SetUndefined(&value); bytes = 0; break;
    default: SetUndefined(&value); bytes = -1; break;
    }
    // At depth 0 the activation itself ends, which moving the position to the end of the code
    // brings about. The item is popped and a full slot pushed: a real takes 8 bytes, so sp moves
    // down by 8, while a whole value is rewritten in place. pResult then tells where the result
    // lies.
    if (exec->callDepth == 0) {
        exec->pos = exec->codeLength;
        if (bytes < 0) return sp;  // nothing to return
        sp = sp + bytes - 16;
        StackWrite(sp, value);
        exec->pResult = sp;
        return sp;
    }
    uint8_t* header = exec->pFrame;
    // Read before the frame is left. The result goes into the slot of the last argument: with 3
    // arguments 32 bytes past the header's end, and with none into the header's last 16 bytes,
    // which are free by then.
    const int32_t calleeCount = reinterpret_cast<const VMFrameHeader*>(header)->argumentCount;
    PerformReturn(exec);
    uint8_t* dest = header + kFrameHeaderBytes + calleeCount * 16 - 16;
    StackWrite(dest, value);
    return dest;
}

// Leaves without a value. A script call still owes its caller one slot, so undefined is pushed; at
// depth 0 the activation just ends and pResult is not set.
uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMExec* exec)
{
    if (exec->callDepth == 0) {
        exec->pos = exec->codeLength;
        return sp;
    }
    sp = PerformReturn(exec) - 16;
    RValue undefined;
    SetUndefined(&undefined);
    StackWrite(sp, undefined);
    return sp;
}

// Accepts what CallValue would find a callee for. The index is read after IsDesignator has agreed,
// so other kinds are not converted to a number.
bool RValue_IsCallable(const RValue* value)
{
    if (value->Kind() == VALUE_OBJECT) return MethodOf(value) != nullptr;
    return IsDesignator(value) && IndexIsCallable(INT32_RValue(value));
}

// Calls a method value from native code and returns when the callee is done: scripts run in a
// nested VM::Exec instead of a frame on the running stack. If the value is not callable, result
// keeps its old content; otherwise it must hold a valid value on entry, as that is released first.
void QXQBL_CallMethod(QXObjectBase* self, QXObjectBase* other, RValue* result, int argc, RValue* methodValue,
                      RValue** args)
{
    CScriptRef* method = nullptr;
    int32_t index = -1;
    if (IsDesignator(methodValue)) {
        index = INT32_RValue(methodValue);
        if (!IndexIsCallable(index)) {
            QXError("attempting to call invalid function with script index %d", index);
            return;
        }
    } else if (!(method = MethodOf(methodValue))) {
        QXError("argument is not a method, unable to call");
        return;
    }
    RELEASE_RValue(result);
    SetUndefined(result);
    if (QXObjectBase* bound = BoundSelf(method)) {
        // The caller's self moves to other before the bound object replaces it, so the two lines
        // cannot be swapped.
        if (strictMethodOther) other = self;
        self = bound;
    }

    // The callee gets its own copies of the arguments.
    std::vector<RValue> copies(size_t(argc > 0 ? argc : 0));
    // The arguments come as separate pointers, while scripts and built-ins read one contiguous
    // array. The copies provide that array and are released on each way out below, exceptions
    // included.
    for (int i = 0; i < argc; ++i) {
        SetUndefined(&copies[size_t(i)]);
        ASSIGN_RValue(&copies[size_t(i)], args[i]);
    }
    RValue* argv = copies.empty() ? nullptr : copies.data();

    CScript* script = method ? method->m_pScript
                             : (index >= kScriptCallIndexBase ? Script_Data(index - kScriptCallIndexBase) : nullptr);
    if (script) {
        CCode* code = script->GetCode();
        if (code) {
            QXObjectBase* locals = MethodLocals(method, code);
            // A C++ exception may pass through the callee. Locals and copies belong to this
            // function, so they are released before it travels on; locals that must outlive the
            // call are kept on both paths.
            try {
                VM::Exec(code, self, other, result, locals, argc, argv, 0, nullptr);
            } catch (...) {
                if (locals && !(code->m_codeFlags & kCodeLocalsOutliveCall)) QXObjectBase::Free(locals, true);
                for (RValue& v : copies) RELEASE_RValue(&v);
                throw;
            }
            if (locals && !(code->m_codeFlags & kCodeLocalsOutliveCall)) QXObjectBase::Free(locals, true);
        }
    } else if (method ? method->m_builtIn != nullptr : index < kScriptCallIndexBase) {
        // IndexIsCallable has already placed an index below kScriptCallIndexBase inside the table.
        // A method value has no entry, so its argument count comes from DeclaredLength.
        RFunction* function = method ? nullptr : &g_pFunctions[index];
        CScriptRef::BuiltInHandler routine = method ? method->m_builtIn : function->f_routine;
        CurrentFunction running(function ? function : pFunction);
        try {
            RunBuiltin(routine, function ? function->f_argnumb : DeclaredLength(method), *result, AsInstance(self),
                       AsInstance(other), argc, argv);
        } catch (...) {
            for (RValue& v : copies) RELEASE_RValue(&v);
            throw;
        }
    }
    // Extension functions: none are loaded, the result stays undefined.
    for (RValue& v : copies) RELEASE_RValue(&v);
}
