#include "vm/CodeCheck.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "vm/VMBuffer.h"

namespace {

// What an item on the value stack is, as far as reading it goes: numbers of
// one width may be read as each other, nothing else may.
enum Item : uint8_t { kNumber4, kNumber8, kString, kVariable, kNoItem };

const char* const kItemNames[] = {"4-byte number", "8-byte number", "string", "variable"};

Item ItemOf(uint32_t type)
{
    switch (type) {
    case 1:
    case 2:
    case 4:
    case 15: return kNumber4;
    case 0:
    case 3: return kNumber8;
    case 5: return kVariable;
    case 6: return kString;
    default: return kNoItem;  // debugger strings only push; the rest are no item
    }
}

constexpr uint32_t kPlainVariable = 1u << 31;  // no index is popped
constexpr uint32_t kKindInWord = 1u << 29;     // the instance kind is the low half
constexpr uint32_t kReference = 1u << 28;      // push: an element reference, or a nested write's index
constexpr int kKindStackValue = -9;            // a target value on the stack
constexpr int kKindContainerKey = -10;         // a container and a key on the stack

uint32_t WordAt(const uint8_t* words, uint32_t offset)
{
    uint32_t w;
    memcpy(&w, words + offset, 4);
    return w;
}

int32_t BranchOffset(uint32_t w) { return int32_t(w << 9) >> 9; }

bool IsJump(uint32_t w)
{
    const int op = Instr_Opcode(w);
    return (w >> 24) != 0xFF && op >= 22 && op <= 27 && op != 25;
}

class Checker {
public:
    Checker(const uint8_t* words, uint32_t length, char* why, size_t whySize)
        : m_words(words), m_length(length), m_why(why), m_whySize(whySize), m_runStarts(length / 4 + 1, false)
    {
    }

    void MarkRunStart(int64_t offset)
    {
        if (offset >= 0 && offset <= m_length && offset % 4 == 0) m_runStarts[size_t(offset / 4)] = true;
    }

    // Lengths, jump targets and the constants that may name a position.
    bool Survey()
    {
        for (uint32_t o = 0; o + 4 <= m_length;) {
            const uint32_t w = WordAt(m_words, o);
            const uint32_t size = uint32_t(Instr_Length(w));
            if (size > m_length - o) {
                snprintf(m_why, m_whySize, "the instruction %08x at offset %u runs past the end of the code", w, o);
                return false;
            }
            if (IsJump(w)) MarkRunStart(int64_t(o) + 4 * int64_t(BranchOffset(w)));
            if ((w >> 24) != 0xFF && Instr_Opcode(w) == 0 && Instr_Type1(w) == 2 && (w & kInstrOperandFlag))
                MarkRunStart(int32_t(WordAt(m_words, o + 4)));
            o += size;
        }
        return true;
    }

    bool Check()
    {
        // The code's own start meets an empty stack (unless a jump comes
        // there too); every other run start meets whatever its jumps bring.
        m_bottomKnown = !m_runStarts[0];
        for (uint32_t o = 0; o + 4 <= m_length; o += uint32_t(Instr_Length(WordAt(m_words, o)))) {
            if (m_runStarts[o / 4]) Unknown();
            m_at = o;
            m_word = WordAt(m_words, o);
            if (!Step()) return false;
        }
        return true;
    }

private:
    // Takes the top item, which must be of kind `want` when the run pushed it.
    bool Take(Item want)
    {
        if (m_known.empty()) {
            if (!m_bottomKnown) return true;
            snprintf(m_why, m_whySize, "the instruction %08x at offset %u takes a %s from an empty stack", m_word,
                     m_at, kItemNames[want]);
            return false;
        }
        const Item got = Item(m_known.back());
        m_known.pop_back();
        if (got == want) return true;
        snprintf(m_why, m_whySize, "the instruction %08x at offset %u takes a %s where the code left a %s", m_word,
                 m_at, kItemNames[want], kItemNames[got]);
        return false;
    }
    void Put(Item item) { m_known.push_back(item); }
    void Unknown()
    {
        m_known.clear();
        m_bottomKnown = false;
    }

    // The index, the instance kind and the targets a variable access takes
    // from the stack. False when the access is refused; `modelled` false
    // when what it takes depends on values (the stack is then unknown).
    bool TakeAccess(uint32_t ref, bool isPush, bool& modelled)
    {
        modelled = false;
        const bool plain = (ref & kPlainVariable) != 0;
        // A push of a plain variable with the reference flag pops an index too.
        if ((!plain || (isPush && (ref & kReference))) && !Take(kNumber4)) return false;
        if (!(ref & kKindInWord)) {
            // A kind taken from the stack may ask for more of it.
            if (!Take(kNumber4)) return false;
            Unknown();
            return true;
        }
        const int kind = Instr_LowHalf(m_word);
        if (kind == kKindStackValue && !Take(kVariable)) return false;
        if (kind == kKindContainerKey && (!Take(kVariable) || !Take(kVariable))) return false;
        modelled = true;
        return true;
    }

    bool Step()
    {
        const uint32_t w = m_word;
        if ((w >> 24) == 0xFF) {
            Unknown();  // break words: array utilities and asset pushes
            return true;
        }
        const int op = Instr_Opcode(w);
        const uint32_t t1 = uint32_t(Instr_Type1(w)), t2 = uint32_t(Instr_Type2(w));
        const bool operand = (w & kInstrOperandFlag) != 0;
        bool modelled = false;
        switch (op) {
        case 0:
            if (t1 == 5) {
                if (!operand) {
                    Unknown();
                    return true;
                }
                if (!TakeAccess(WordAt(m_words, m_at + 4), true, modelled)) return false;
                Put(kVariable);
            } else if (t1 == 1) {
                Unknown();  // a float constant's width is the handler's own
            } else if (t1 == 7) {
                Put(kString);  // a debugger string is stacked as a string
            } else if (ItemOf(t1) != kNoItem) {
                Put(ItemOf(t1));
            }
            return true;
        case 1:
        case 2:
        case 3:
            if (!operand || t1 != 5) {
                Unknown();
                return true;
            }
            if (!TakeAccess(WordAt(m_words, m_at + 4), true, modelled)) return false;
            Put(kVariable);
            return true;
        case 4: Put(kNumber4); return true;
        case 5: {
            const bool erase = t1 == 5 && (t2 == 8 || t2 == 9);  // delete (leaves a variable), unset
            if (!operand || (t1 != 5 && t1 != 2) || (ItemOf(t2) == kNoItem && !erase)) {
                Unknown();  // rotations and malformed forms
                return true;
            }
            const uint32_t ref = WordAt(m_words, m_at + 4);
            // pop.v.T: the value lies below the index, kind and targets; pop.i.T: on top.
            if (t1 == 2 && !Take(ItemOf(t2))) return false;
            if (!TakeAccess(ref, false, modelled)) return false;
            if (!modelled) return true;
            if (erase) {
                if (t2 == 8) Put(kVariable);
            } else if (t1 == 5 && !Take(ItemOf(t2))) {
                return false;
            }
            return true;
        }
        case 7:
            if (ItemOf(t1) == kNoItem || ItemOf(t2) == kNoItem) {
                Unknown();
                return true;
            }
            if (!Take(ItemOf(t1))) return false;
            Put(ItemOf(t2));
            return true;
        case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 19: case 20: case 21:
            if (ItemOf(t1) == kNoItem || ItemOf(t2) == kNoItem) {
                Unknown();
                return true;
            }
            if (!Take(ItemOf(t1)) || !Take(ItemOf(t2))) return false;
            if (op == 21) Put(kNumber4);  // a boolean
            else if (t1 == 5 || t2 == 5) Put(kVariable);
            else Unknown();  // the result's width follows the values
            return true;
        case 17:
        case 18:
            if (ItemOf(t1) == kNoItem) {
                Unknown();
                return true;
            }
            if (!Take(ItemOf(t1))) return false;
            if (t1 == 5) Put(kVariable);
            else Unknown();
            return true;
        case 23:
        case 24: return Take(kNumber4);
        case 25: {
            const int count = int(w & 0xFFFF) + (t1 == 5 ? 2 : 0);
            if (t1 != 2 && t1 != 5) {
                Unknown();
                return true;
            }
            for (int i = 0; i < count && (m_bottomKnown || !m_known.empty()); ++i)
                if (!Take(kVariable)) return false;
            Put(kVariable);
            return true;
        }
        case 28: {
            const uint32_t type = (w >> 16) & 0xFF;
            if (type <= 6 && !Take(ItemOf(type))) return false;
            Unknown();
            return true;
        }
        case 30:
        case 31:
            if (ItemOf(t1) == kNoItem) {
                Unknown();
                return true;
            }
            return Take(ItemOf(t1));
        default:
            // Stack shuffles, jumps, with-blocks and exits.
            Unknown();
            return true;
        }
    }

    const uint8_t* m_words;
    uint32_t m_length;
    char* m_why;
    size_t m_whySize;
    std::vector<bool> m_runStarts;
    std::vector<uint8_t> m_known;  // the items the run pushed, the top last
    bool m_bottomKnown = false;    // nothing lies below them
    uint32_t m_at = 0;
    uint32_t m_word = 0;
};

} // namespace

bool VM_CheckCode(const uint8_t* words, uint32_t length, const uint32_t* entryStarts, size_t entryStartCount,
                  char* why, size_t whySize)
{
    if (!words || length < 4) return true;
    Checker checker(words, length, why, whySize);
    for (size_t i = 0; i < entryStartCount; ++i)
        if (entryStarts[i] != 0) checker.MarkRunStart(entryStarts[i]);
    return checker.Survey() && checker.Check();
}
