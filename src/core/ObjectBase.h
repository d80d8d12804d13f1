// QXObjectBase: the record shared by every collected script object (structs,
// methods, array holders, weak references, containers, instances ...): its
// variable map from variable slot to value cell, prototype link, property
// hooks, weak-reference list and collector state. Plain objects are recycled
// through one reuse list per object kind.
#pragma once

#include <cstdint>

#include "core/HashMap.h"

struct RValue;
struct GCContext;
class CWeakRef;
class QXObjectBase;

// The collector's side of a change of shape of a variable map being greyed
// in parts (CollectorBarrier.cpp).
void GC_VarsMoved(QXObjectBase* object, int32_t placesBefore);

// Slot -> value cell. Slots are small and dense, so they hash as slot + 1.
using StructVarsMap = CHashMap<int, RValue*, 3, CHashMapVariableSlotPolicy>;

enum ObjectKind : int32_t {
    OBJECT_KIND_STRUCT = 0,  // plain struct, the global object, "Locals", errors
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR = 2,  // variable 0 the getter, variable 1 the setter
    OBJECT_KIND_SCRIPTREF = 3,  // a method value
    OBJECT_KIND_PROPERTY = 4,   // native accessor property
    OBJECT_KIND_ARRAY = 5,      // holder of an array record
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_CONTAINER = 7,  // object containers and resource proxies
    OBJECT_KIND_SEQUENCE = 8,
    OBJECT_KIND_SEQUENCE_INSTANCE = 9,
    OBJECT_KIND_SEQUENCE_TRACK = 10,
    OBJECT_KIND_ANIMCURVE = 11,
    OBJECT_KIND_ANIMCURVE_CHANNEL = 12,
    OBJECT_KIND_CURVE_POINT = 13,
    OBJECT_KIND_KEYFRAME_STORE = 14,
    OBJECT_KIND_SEQUENCE_KEYFRAME = 15,
    OBJECT_KIND_TRACK_KEY = 16,
    OBJECT_KIND_TRACK_EVAL_NODE = 18,
    OBJECT_KIND_NINESLICE = 20,
    OBJECT_KIND_FILTER_HOST = 21,
    OBJECT_KIND_EFFECT_INSTANCE = 22,
    OBJECT_KIND_SKELETON_SKIN = 23,
    OBJECT_KIND_AUDIO_BUS = 26,
    OBJECT_KIND_AUDIO_EFFECT = 27,
    OBJECT_KIND_ZIP = 28,
    OBJECT_KIND_SHARED_PROTOTYPE = 29,
    OBJECT_KIND_COUNT = 30,
};

// Object flag bits.
constexpr uint32_t QXOBJ_EXTENSIBLE = 0x1;   // new properties may be added
constexpr uint32_t QXOBJ_DISPOSED = 0x2;     // its "@@Dispose@@" method has run
constexpr uint32_t QXOBJ_CONSTRUCTOR = 0x4;  // a method that may be the target of new
constexpr uint32_t QXOBJ_YOUNG_SEEN = 0x8;   // on the list of a young collection inside an older cycle
constexpr uint32_t QXOBJ_QUEUED = 0x10;      // on the collector's grey list
constexpr uint32_t QXOBJ_ROOT = 0x20;
constexpr uint32_t QXOBJ_MULTIGEN_ROOT = 0x40;

// A native accessor's getter or setter: (self, other, result, argument count,
// arguments) -> result. Getters receive the array index as an int64 argument
// (INT32_MIN without index); setters the new value, then the index.
using PFUNC_PropertyAccessor = RValue& (*)(QXObjectBase* self, QXObjectBase* other, RValue& result, int argc, RValue** args);

class QXObjectBase {
public:
    using GetOwnPropertyHook = void (*)(QXObjectBase* object, RValue* out, const char* name);
    using DeletePropertyHook = void (*)(QXObjectBase* object, RValue* out, const char* name, bool strict);
    // Answers 1 on success, 0 when refused, 2 when refused with the throw flag.
    using DefineOwnPropertyHook = int (*)(QXObjectBase* object, const char* name, RValue* value, bool throwFlag);

    // For subclasses: takes no object-table slot and no generation.
    QXObjectBase(int count, int newKind);
    QXObjectBase(const QXObjectBase&) = delete;
    QXObjectBase& operator=(const QXObjectBase&) = delete;

    // The virtual operations, in this order; subclasses add theirs after them.
    virtual ~QXObjectBase();
    // Read access: own cell, else a prototype's own cell, else a new own cell;
    // a native accessor property runs its getter into a temporary value.
    virtual RValue* InternalGetQXVarRef(int slot);
    // Write access: the own cell, created when missing.
    virtual RValue* InternalGetQXVarRefL(int slot);
    virtual bool Mark4GC(uint32_t* bits, int bitCount);
    virtual bool MarkThisOnly4GC(uint32_t* bits, int bitCount);
    virtual bool MarkOnlyChildren4GC(uint32_t* bits, int bitCount);
    virtual void Free(bool keepMap);
    virtual void ThreadFree(bool keepMap, GCContext* context);
    virtual void PreFree();
    virtual RValue* GetDispose();
    // Greys the next part of the children that Mark4GC of a large object
    // left for later (see GC_GreyRestLater); true while some remain. Here:
    // the next part of a large variable map.
    virtual bool MarkMoreChildren4GC();

    // A plain object of the given kind, from its reuse list when possible,
    // with a table slot and the generation of new objects. The last argument
    // is not used.
    static QXObjectBase* Alloc(unsigned count, int newKind, int kind, bool unused = false);
    // The collector's entry points.
    static void Free(QXObjectBase* object, bool keepMap);
    static void ThreadFree(QXObjectBase* object, bool keepMap, GCContext* context);
    static void PreFree(QXObjectBase* object);
    static RValue* GetDispose(QXObjectBase* object);
    // Releases all variables; keepMap keeps an emptied map of up to 8 elements.
    // With a context (collector thread) strings and arrays are handed back
    // instead of released.
    static void FreeVars(QXObjectBase* object, bool keepMap, GCContext* context);
    // Deletes every object on the reuse lists.
    static void FreeAll();

    // Own cell, created when missing.
    RValue* InternalGetQXVar(int slot);
    // Own cell or null; never creates.
    RValue* InternalReadQXVar(int slot) const
    {
        if (!m_pVars) return nullptr;
        RValue* const* own = m_pVars->Find(slot);
        return own ? *own : nullptr;
    }

    RValue* FindValue(const char* name);
    bool HasValue(const char* name);
    RValue* FindOrAllocValue(const char* name);
    bool IsExtensible() const { return (m_flags & QXOBJ_EXTENSIBLE) != 0; }

    // Installs a native accessor property; shared: the property has no owner
    // (the caller's self is used).
    void SetProperty(const char* name, bool shared, PFUNC_PropertyAccessor getter, PFUNC_PropertyAccessor setter, int attributes);
    void AddWeakReference(CWeakRef* ref);
    // Copies every variable of other into this object; keep false starts
    // from an empty map.
    void AssignVars(QXObjectBase* other, bool keep);
    // Every change of the variable map's shape goes through these while
    // its greying in parts may be in progress (the collector's place in the
    // map must not pass elements that moved): an element inserted (the
    // map had placesBefore places), an element removed.
    void VarInserted(int32_t placesBefore)
    {
        if (m_varsGreyNext > 0) GC_VarsMoved(this, placesBefore);
    }
    void VarRemoved()
    {
        if (m_varsGreyNext > 0) --m_varsGreyNext;
    }

    // Set a property by name or slot; the cell's flags become the attributes.
    // Null and nothing changed when the object is not extensible.
    RValue* Add(const char* name, QXObjectBase* object, int attributes);
    RValue* Add(int slot, QXObjectBase* object, int attributes);
    RValue* Add(const char* name, bool value, int attributes);
    RValue* Add(int slot, bool value, int attributes);
    RValue* Add(const char* name, int value, int attributes);  // stored as a number
    RValue* Add(int slot, int value, int attributes);
    RValue* Add(const char* name, double value, int attributes);
    RValue* Add(int slot, double value, int attributes);
    RValue* Add(const char* name, long long value, int attributes);
    RValue* Add(int slot, long long value, int attributes);
    RValue* Add(const char* name, const char* text, int attributes);  // a new string record
    RValue* Add(int slot, const char* text, int attributes);
    RValue* Add(const char* name, void* pointer, int attributes);  // not owned
    RValue* Add(const char* name, RValue& value, int attributes);
    RValue* Add(int slot, RValue& value, int attributes);
    RValue* AddRef(const char* name, long long reference, int attributes);
    RValue* AddRef(int slot, long long reference, int attributes);

    StructVarsMap* m_pVars;         // null until the first variable cell is created
    QXObjectBase* m_pNextObject;    // reuse-list links; for a "Locals" object the
    QXObjectBase* m_pPrevObject;    // previous link is its method's static struct
    QXObjectBase* m_prototype;      // not owned
    const char* m_class;            // class name, not owned
    GetOwnPropertyHook m_getOwnProperty;
    DeletePropertyHook m_deleteProperty;
    DefineOwnPropertyHook m_defineOwnProperty;
    CWeakRef** m_pWeakRefs;         // exactly m_numWeakRefs entries
    uint32_t m_numWeakRefs;
    int32_t m_numVars;              // variable count asked for at creation
    uint32_t m_flags;               // QXOBJ_*
    int32_t m_capacity;             // largest variable count the record was created with
    uint32_t m_markStamp;           // collector cycle of the last mark; 0 at creation
    int32_t m_gen;                  // collector generation 0..4
    uint32_t m_birthStamp;          // collector cycle at creation
    int32_t m_slot;                 // object-table slot; -1 without
    int32_t m_kind;                 // ObjectKind
    uint32_t m_newVarKind;          // kind word of a cell created on demand
    // The next place of the variable map to grey while a large map is
    // greyed in parts; -1 when no greying is in progress.
    int32_t m_varsGreyNext;

    static QXObjectBase* ms_pFreeList[OBJECT_KIND_COUNT];
    static uint32_t ms_currentCounter;

protected:
    // Every subclass constructor of a collected object calls this: a table
    // slot and, with the collector on, the generation of new objects.
    void TakeSlotAndGeneration();
};

// Made during the running collector cycle: that cycle neither visits nor frees it.
inline bool BornThisCycle(const QXObjectBase* object) { return object->m_birthStamp == QXObjectBase::ms_currentCounter; }

// The global object: holds the global variables; the game data loader makes it.
extern QXObjectBase* pGlobal;
// The prototype of every plain struct (object kind 29, class "struct"),
// holding the default "toString"; the property model makes it on first use.
extern QXObjectBase* QXJSStandardBuiltInObjectPrototype;
// The prototype given to "ReferenceError" objects. Both go with the game
// that made them (the collector's reset forgets them).
extern QXObjectBase* QXJSReferenceErrorPrototype;
