// The check of a state's instance section before anything of it is loaded:
// it walks the bytes as the reader would, creating nothing, so that a stale
// or damaged state is refused whole with the reason, never half loaded.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "net/bindings/RollbackStateFormat.h"

namespace Rollback {

namespace {

// Carries the finished message out of the nested walk. Both entry points catch it and return its
// text, so it does not reach their callers.
struct CheckFailure {
    std::string text;
};

// noreturn lets Tag end in a failing default without a return value, and the format attribute has
// the compiler check the arguments.
[[noreturn]] void CheckFailed(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CheckFailed(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw CheckFailure{text};
}

// Value calls itself for nested data, so this bound keeps deep input from exhausting the stack.
constexpr int kMaxCheckDepth = 512;

// Keeps m_at at or below m_length: every move goes through Skip or Text, and both test the bytes
// left first. The subtractions of the two rely on this.
class StateChecker {
public:
    StateChecker(const uint8_t* data, size_t length, size_t at, int idCount, bool hasOwner)
        : m_data(data), m_length(length), m_at(at), m_idCount(idCount), m_hasOwner(hasOwner)
    {
    }

    void Skip(size_t n)
    {
        // Compares with what is left instead of adding to m_at, which could wrap. At byte 96 of
        // 100, asking for 8 fails because 8 is more than 4.
        if (n > m_length - m_at)
            CheckFailed("Rollback state ends early: %zu bytes wanted at byte %zu of %zu (malformed input?).", n, m_at,
                        m_length);
        m_at += n;
    }
    uint8_t U8()
    {
        Skip(1);
        return m_data[m_at - 1];
    }
    int32_t S32()
    {
        Skip(4);
        // Skip has already proved the four bytes exist; memcpy reads them at any alignment.
        int32_t v;
        memcpy(&v, m_data + m_at - 4, 4);
        return v;
    }
    void Text()
    {
        // The search is limited to the bytes left. The cursor then moves past the zero byte, so
        // "ab" takes 3 bytes.
        const void* end = memchr(m_data + m_at, 0, m_length - m_at);
        if (!end) CheckFailed("Rollback state has a text without its end at byte %zu (malformed input?).", m_at);
        m_at = size_t(static_cast<const uint8_t*>(end) - m_data) + 1;
    }
    // Refuses a count that the remaining bytes could not hold, before anything loops over it. 1000
    // items of at least 5 bytes need 5000, so 4000 left is a failure. The product is taken in 64
    // bits to avoid overflow.
    int32_t Count(int minBytes, const char* what)
    {
        const int32_t n = S32();
        if (n < 0 || uint64_t(n) * uint64_t(minBytes) > m_length - m_at)
            CheckFailed("Rollback state has %d %s where %zu bytes are left (malformed input?).", int(n), what,
                        m_length - m_at);
        return n;
    }

    void Variables()
    {
        // 5 is the smallest variable: one byte for an empty name's end and four for the value's
        // kind.
        const int32_t count = Count(5, "variables");
        for (int32_t i = 0; i < count; ++i) {
            Text();
            Value();
        }
    }

    // A tag; true when a body follows.
    bool Tag(bool array)
    {
        const uint8_t tag = U8();
        switch (tag) {
        case REFKIND_NEW: {
            const int32_t refId = S32();
            // New ids must count up from 0 without gaps, since an id is also its index in
            // m_refIsArray.
            if (refId != int32_t(m_refIsArray.size())) CheckFailed("RefID %d is out of order (malformed input?).", int(refId));
            // Recorded before the body is walked, so that the body may refer back to its own
            // container.
            m_refIsArray.push_back(array);
            return true;
        }
        case REFKIND_SEEN: {
            const int32_t refId = S32();
            // The id must be known already and of the same sort: an array cannot point at an
            // object's id.
            if (refId < 0 || size_t(refId) >= m_refIsArray.size() || m_refIsArray[size_t(refId)] != array)
                CheckFailed("RefID %d has no object (malformed input?).", int(refId));
            return false;
        }
        case REFKIND_OWNER:
            if (array || !m_hasOwner) CheckFailed("Invalid ReferenceKind %d (malformed input?).", int(tag));
            return false;
        // A body follows but no id is given out, so nothing later can refer to it.
        case REFKIND_NO_ARRAY:
            return true;
        default:
            CheckFailed("Invalid ReferenceKind %d (malformed input?).", int(tag));
        }
    }

    void ChannelBody()
    {
        Text();
        Skip(8);
        const int32_t points = Count(24, "curve points");
        Skip(size_t(points) * 24);
    }

    void Object()
    {
        const int32_t isNull = S32();
        // A nonzero first field means a null object, with nothing after it.
        if (isNull) return;
        const int32_t kind = S32();
        if (kind == OBJECT_KIND_INSTANCE) {
            const int32_t id = S32();
            S32();
            // Id -1 stands for the owner, which a value checked on its own does not have.
            if (id == -1 && !m_hasOwner)
                CheckFailed("Rollback state refers to its owner where there is none (malformed input?).");
            return;
        }
        // Only these kinds can be made again when read.
        if (kind != OBJECT_KIND_STRUCT && kind != OBJECT_KIND_SCRIPTREF && kind != OBJECT_KIND_ANIMCURVE &&
            kind != OBJECT_KIND_ANIMCURVE_CHANNEL && kind != OBJECT_KIND_CURVE_POINT)
            CheckFailed("No idea how to create OBJECT_KIND=%d.", int(kind));
        // Tag reports just whether a body follows, so the tag's place is kept for the method case,
        // which refuses one without an id.
        const size_t tagAt = m_at;
        if (!Tag(false)) return;
        switch (kind) {
        case OBJECT_KIND_SCRIPTREF:
            if (m_data[tagAt] == REFKIND_NO_ARRAY) CheckFailed("No idea how to create OBJECT_KIND=%d.", int(kind));
            if (S32() < 0) CheckFailed("Rollback state holds a method of no function (malformed input?).");
            if (S32()) Value();
            break;
        case OBJECT_KIND_ANIMCURVE: {
            Text();
            const int32_t channels = Count(16, "curve channels");
            S32();
            for (int32_t i = 0; i < channels; ++i) ChannelBody();
            break;
        }
        case OBJECT_KIND_ANIMCURVE_CHANNEL:
            ChannelBody();
            break;
        case OBJECT_KIND_CURVE_POINT:
            Skip(24);
            break;
        // A struct has no fields of its own before the variables that close every kind.
        default:
            break;
        }
        Variables();
    }

    void Value()
    {
        // A failure leaves the depth raised, which does no harm because the checker is dropped
        // with it.
        if (++m_depth > kMaxCheckDepth)
            CheckFailed("Rollback state nests values more than %d deep (malformed input?).", kMaxCheckDepth);
        const uint32_t kind = uint32_t(S32());
        switch (kind) {
        case VALUE_REAL:
        case VALUE_BOOL:
        case VALUE_PTR:
        case VALUE_INT64:
            Skip(8);
            break;
        case VALUE_STRING:
            Text();
            break;
        case VALUE_ARRAY:
            if (Tag(true)) {
                const int32_t length = Count(4, "array elements");
                for (int32_t i = 0; i < length; ++i) Value();
            }
            break;
        case VALUE_UNDEFINED:
        case VALUE_NULL:
            break;
        case VALUE_OBJECT:
            Object();
            break;
        case VALUE_INT32:
            Skip(4);
            break;
        case VALUE_REF: {
            const int32_t position = S32();
            // The marker is followed by 8 bytes of payload. Any other number is a position in the
            // id list: with 3 ids, 0 to 2 pass. An id count of 0 or -1 turns this test off.
            if (position == kRefPayloadMarker) {
                Skip(8);
            } else if (m_idCount > 0 && (position < 0 || position >= m_idCount)) {
                CheckFailed("Instance mapping is enabled but we tried to deserialise an out of range index. %d is not "
                            "in [0, %d].",
                            int(position), m_idCount);
            }
            break;
        }
        default:
            CheckFailed("Invalid RValue in deserialisation.");
        }
        --m_depth;
    }

    // Follows the fixed field order of an instance record, so a field added to the record must be
    // counted here too. A null objectExists leaves the object index unchecked.
    void Instance(bool (*objectExists)(int))
    {
        Skip(4);
        const int32_t objectIndex = S32();
        if (objectExists && !objectExists(objectIndex))
            CheckFailed("Rollback state names object %d, which does not exist (malformed input?).", int(objectIndex));
        // Sprite, the image, motion and box fields, persistent and alarms.
        Skip(4 + 9 * 4 + 4 + 4 + 4 + 13 * 4 + 16 + 4 + 12 * 4);
        // A nonzero flag means 52 more bytes follow; with zero they are absent.
        if (S32()) Skip(13 * 4);
        Skip(2 + 4);
        Variables();
    }

    size_t Cursor() const { return m_at; }

private:
    const uint8_t* m_data;
    size_t m_length;
    size_t m_at;
    int m_idCount;
    bool m_hasOwner;
    int m_depth = 0;
    // Indexed by reference id; true for an array, false for an object.
    std::vector<bool> m_refIsArray;
};

} // namespace

// Returns an empty text on success and then moves the reader past the section; on failure the
// reader stays where it was. An idCount of -1 skips the comparison of counts, while 0 demands an
// empty section.
std::string CheckInstanceSection(StateReader& in, int idCount, bool (*objectExists)(int))
{
    const uint8_t* data = in.Data();
    StateChecker check(data, in.Length(), in.Cursor(), idCount, true);
    try {
        const int32_t count = check.Count(kInstanceRecordBase, "instances");
        if (idCount >= 0 && count != idCount)
            CheckFailed("Rollback state holds %d instances but its id list names %d (malformed input?).", int(count),
                        idCount);
        for (int32_t i = 0; i < count; ++i) check.Instance(objectExists);
    } catch (const CheckFailure& failure) {
        return failure.text;
    }
    in.Seek(check.Cursor());
    return "";
}

// Checks one value outside any instance, so references to an owner are refused and instance
// positions are not range tested. The reader moves on success alone.
std::string CheckValueEncoding(StateReader& in)
{
    StateChecker check(in.Data(), in.Length(), in.Cursor(), 0, false);
    try {
        check.Value();
    } catch (const CheckFailure& failure) {
        return failure.text;
    }
    in.Seek(check.Cursor());
    return "";
}

} // namespace Rollback
