// The byte layout of a rollback game state's instance section: the room's
// managed instances with their built-in fields and variables and every
// struct, method, array and animation curve reachable from them, object
// identity kept (an object met twice is written once and then by number).
// The same value encoding, with no instances, carries the players'
// preference values.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/RValue.h"

class CInstance;
class QXObjectBase;
class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;

namespace Rollback {

// Tags written before the body of an array or object.
enum ReferenceKind : uint8_t {
    REFKIND_NEW = 0,      // first appearance: RefID, then the body
    REFKIND_SEEN = 1,     // appeared before: RefID only
    REFKIND_OWNER = 2,    // the instance whose record is being written
    REFKIND_NO_ARRAY = 3, // an array value without an array record
};

// A reference that is not to an instance keeps its whole payload: the
// position word is this marker and the 64 bits follow.
constexpr int32_t kRefPayloadMarker = -2;

// Bytes of an instance record before its variables, without and with the
// path record.
constexpr int kInstanceRecordBase = 194;
constexpr int kInstanceRecordWithPath = 246;

// Little-endian appends.
class StateWriter {
public:
    explicit StateWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void U8(uint8_t v) { m_out.push_back(v); }
    void S16(int16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void S32(int32_t v) { Raw(&v, 4); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void F32(float v) { Raw(&v, 4); }
    void F64(double v) { Raw(&v, 8); }
    // The text and a zero byte; a missing text is the one-byte text 4.
    void Text(const char* text);
    size_t Size() const { return m_out.size(); }
    void PatchS32(size_t at, int32_t v);

private:
    void Raw(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        m_out.insert(m_out.end(), b, b + n);
    }
    std::vector<uint8_t>& m_out;
};

// Bounded little-endian reads: a read past the end, a text without its
// zero byte or a count that the bytes left cannot hold raises a script
// error (the state is refused).
class StateReader {
public:
    StateReader(const uint8_t* data, size_t length, size_t cursor = 0) : m_data(data), m_length(length), m_at(cursor) {}
    uint8_t U8();
    int16_t S16();
    uint32_t U32();
    int32_t S32();
    uint64_t U64();
    float F32();
    double F64();
    // The text up to its zero byte (which is consumed).
    std::string Text();
    // A count of items that each take at least minBytes: negative counts and
    // counts the rest of the state cannot hold are refused.
    int32_t Count(int minBytes, const char* what);
    size_t Cursor() const { return m_at; }
    size_t Left() const { return m_length - m_at; }
    const uint8_t* Data() const { return m_data; }
    size_t Length() const { return m_length; }
    // Moves the cursor (at most to the end).
    void Seek(size_t at) { m_at = at < m_length ? at : m_length; }

private:
    const uint8_t* Take(size_t n);
    const uint8_t* m_data;
    size_t m_length;
    size_t m_at;
};

// Raises the refusal of a damaged state as a script error; where errors are
// suppressed it throws StateRefusal, which the entry points below catch.
struct StateRefusal {};
[[noreturn]] void StateRefused(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The writer of one save.
class InstanceSerializingContext {
public:
    explicit InstanceSerializingContext(const std::vector<CInstance*>& instances);

    void SerializeInstance(StateWriter& out, CInstance* instance);
    void SerializeHashMap(StateWriter& out, QXObjectBase* owner, QXObjectBase* object, int32_t& count);
    // True when nothing more is to be written (tag 1 or 2).
    bool SerializeRef(StateWriter& out, QXObjectBase* owner, const void* object);
    void SerializeRValue(StateWriter& out, QXObjectBase* owner, const RValue* value);
    void SerializeQXObject(StateWriter& out, QXObjectBase* owner, const RValue* value);
    void Serialize(StateWriter& out, QXObjectBase* owner, const CAnimCurveChannel* channel);

private:
    int32_t m_nextRef = 0;
    std::unordered_map<const void*, int32_t> m_refs;
    std::unordered_map<int32_t, int32_t> m_positions;  // instance id to position
    bool m_holdsInstances;
    int m_depth = 0;
};

// The reader of one load.
class InstanceDeserializingContext {
public:
    // mapping: the saved instances' ids in record order (may be empty).
    explicit InstanceDeserializingContext(std::vector<int32_t> mapping) : m_mapping(std::move(mapping)) {}

    bool DeserializeInstance(StateReader& in, CInstance* instance, bool bindObject);
    // Detached copies join no object's lists.
    void SetDetached(bool detached) { m_detached = detached; }
    void DeserializeVariables(StateReader& in, QXObjectBase* owner, QXObjectBase* object);
    void DeserializeRValue(StateReader& in, QXObjectBase* owner, QXObjectBase* parent, RValue* value);
    void DeserializeQXObject(StateReader& in, QXObjectBase* owner, QXObjectBase* parent, RValue* value);
    // Resolves references to instances that did not exist yet when read.
    void PerformPostfix();

private:
    struct Entry {
        void* thing;   // the array record or the object
        bool isArray;
    };
    struct Fixup {
        RValue* cell;
        int32_t id;
        int32_t objectIndex;
    };
    // True when the value is complete (tag 1 or 2).
    bool DeserializeRef(StateReader& in, QXObjectBase* owner, QXObjectBase* parent, RValue* value, int kind);
    QXObjectBase* CreateObjectBase(RValue* value, int kind, QXObjectBase* parent);
    void ReadChannelBody(StateReader& in, CAnimCurveChannel* channel);
    void ReadPointBody(StateReader& in, CCurvePoint* point);

    std::vector<int32_t> m_mapping;
    std::vector<Entry> m_refs;
    std::vector<Fixup> m_fixups;
    int m_depth = 0;
    bool m_detached = false;
};

// Whether the instance takes part in the state: managed, not dead, no
// destruction pending.
bool IsSavedManaged(const CInstance* instance);
// The room's instances that a save holds, in walking order.
std::vector<CInstance*> CollectManagedInstances();

// Writes the instance count and records; ids receives the id list block
// (the count, then the ids in record order). Returns the count.
int32_t SaveManagedInstances(std::vector<uint8_t>& state, std::vector<int32_t>& ids);
// Reads the instance section at the reader's cursor and brings the room's
// managed instances into that state. The section is checked whole first: a
// damaged one is refused with a script error (false where errors are
// suppressed) and the room is untouched.
bool LoadManagedInstances(StateReader& in, const int32_t* ids, int idWords);
// Reads the records into new instances that belong to no room (the caller
// deletes them).
bool DeserializeInstances(StateReader& in, std::vector<CInstance*>& out);

// Checks an instance section without creating anything: the first problem,
// or "" when it reads whole. idCount: the saved instances named by the id
// list (-1 when there is none), which the section's count must equal;
// objectExists: whether a record's object index names an object. On
// success the cursor ends past the section.
std::string CheckInstanceSection(StateReader& in, int idCount, bool (*objectExists)(int));
// The same for one value of the encoding alone.
std::string CheckValueEncoding(StateReader& in);

// The value encoding alone (preference values): no owner, no instances.
void EncodeValue(const RValue* value, std::vector<uint8_t>& out);
// Reads one value; a damaged encoding raises a script error.
void DecodeValue(const uint8_t* bytes, size_t length, RValue* out);

} // namespace Rollback
