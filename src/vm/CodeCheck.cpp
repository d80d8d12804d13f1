#include "vm/CodeCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <unordered_map>
#include <vector>

#include "vm/VMBuffer.h"

namespace {

// What an item on the value stack is, as far as reading it goes: numbers of
// one width may be read as each other, nothing else may. Beside the typed
// items: a with-block's own records (raw pointers of the interpreter's), and
// an item the paths into a join disagree on.
enum Item : uint8_t { kNumber4, kNumber8, kString, kVariable, kWithRecord, kMixed, kNoItem };

const char* const kItemNames[] = {"4-byte number", "8-byte number", "string",
                                  "variable",      "with-block record", "different kind on another path"};
constexpr uint32_t kItemBytes[] = {4, 8, 8, 16, 0, 0};  // 0: not followed through byte moves

// A string record, a variable or a with-block record is read through its
// pointer: taking one the check cannot show is there could follow a number
// as an address.
bool ReadThrough(Item item) { return item == kString || item == kVariable || item == kWithRecord; }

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
constexpr uint32_t kKindPlusId = 1u << 30;     // the low half plus 100000: an instance id, never -9 or -10
constexpr int kInstanceIdBase = 100000;
constexpr int kKindStackValue = -9;            // a target value on the stack
constexpr int kKindContainerKey = -10;         // a container and a key on the stack
constexpr uint32_t kStructWith = 1u << 23;     // pushenv of a struct value
// Known items kept where paths join; deeper ones become unknown, so a loop's
// state settles after a bounded number of passes.
constexpr size_t kJoinDepth = 256;
constexpr uint32_t kRejoinsBeforeFloorDrops = 64;


int32_t BranchOffset(uint32_t w) { return int32_t(w << 9) >> 9; }

bool IsJump(uint32_t w)
{
    const int op = Instr_Opcode(w);
    return (w >> 24) != 0xFF && op >= 22 && op <= 27 && op != 25;
}

// One known stack item: its kind, and for a number the code pushed as a
// constant that a try statement's hook may take, what it names.
struct Slot {
    uint8_t item;
    uint32_t mark;  // 0: nothing; kNoPosition: -1; else a code position / 4 + kFirstPosition

    bool operator==(const Slot& o) const { return item == o.item && mark == o.mark; }
};
constexpr uint32_t kNoPosition = 1;
constexpr uint32_t kFirstPosition = 2;
// A constant -9: a with-block's instance kind asking for a value on the stack.
constexpr uint32_t kStackValueKind = UINT32_MAX;

// The least bytes an item takes on the stack: a with-block's record is at
// least its single form (three pointers).
constexpr uint64_t kItemLeastBytes[] = {4, 8, 8, 16, 24, 0};

// The items known to lie on top of the stack (the top last), and whether
// anything unknown lies below them. Below unknown items at least `floor`
// bytes are known to lie above the frame's start: a number is taken from
// them only while they last, so no path reads below its frame.
struct StackState {
    std::vector<Slot> items;
    bool bottomKnown = true;
    uint64_t floor = 0;
    bool mixed = false;  // the unknown part comes from paths that disagree

    bool operator==(const StackState& o) const
    {
        return bottomKnown == o.bottomKnown && floor == o.floor && mixed == o.mixed && items == o.items;
    }

    // The bytes lying below the top `keep` items, as far as they are known.
    uint64_t BytesBelow(size_t keep) const
    {
        uint64_t sum = bottomKnown ? 0 : floor;
        for (size_t i = 0; i + keep < items.size(); ++i) sum += kItemLeastBytes[items[i].item];
        return sum;
    }

    // Keeps the kinds both paths agree on, counted from the top; below the
    // first one they disagree on nothing is known but the bytes both paths
    // have there. A path whose stack has ended has none: what the other
    // path holds there cannot be taken, a thrown value at a catch position
    // included.
    void Join(const StackState& o)
    {
        if (*this == o) return;
        const size_t a = items.size(), b = o.items.size();
        size_t n = 0;
        while (n < a && n < b && n < kJoinDepth && items[a - 1 - n].item == o.items[b - 1 - n].item) ++n;
        const bool whole = n == a && n == b;
        const uint64_t below = std::min(BytesBelow(n), o.BytesBelow(n));
        std::vector<Slot> joined(items.end() - ptrdiff_t(n), items.end());
        for (size_t d = 0; d < n; ++d) {
            Slot& mine = joined[n - 1 - d];
            if (mine.mark != o.items[b - 1 - d].mark) mine.mark = 0;
        }
        mixed = mixed || o.mixed || (!whole && n < a && n < b);
        if (whole) {
            bottomKnown = bottomKnown && o.bottomKnown;
            floor = bottomKnown ? 0 : below;
        } else {
            bottomKnown = false;
            floor = below;
        }
        items = std::move(joined);
    }
};

// Follows the kinds of stack items along every path through the code words:
// a worklist over the runs that start at the code's start, the entry starts,
// the jump targets and the offsets a constant could name, with the states
// of all paths into a run joined.
class Checker {
public:
    Checker(const uint8_t* words, uint32_t length, const VMCheckCalls& calls, char* why, size_t whySize)
        : m_words(words), m_length(length), m_calls(calls), m_why(why), m_whySize(whySize),
          m_runStarts(length / 4 + 1, false), m_isInstruction(length / 4 + 1, false)
    {
    }

    void MarkRunStart(int64_t offset)
    {
        if (offset >= 0 && offset <= m_length && offset % 4 == 0) m_runStarts[size_t(offset / 4)] = true;
    }
    void MarkEntry(uint32_t offset)
    {
        MarkRunStart(offset);
        if (offset % 4 == 0) Reach(offset, StackState{});
    }

    // Lengths, jump targets and the constants that may name a position.
    bool Survey()
    {
        for (uint32_t o = 0; o + 4 <= m_length;) {
            const uint32_t w = CodeWordAt(m_words, o);
            const uint32_t size = uint32_t(Instr_Length(w));
            if (size > m_length - o) {
                snprintf(m_why, m_whySize, "the instruction %08x at offset %u runs past the end of the code", w, o);
                return false;
            }
            m_isInstruction[o / 4] = true;
            if (IsJump(w)) MarkRunStart(int64_t(o) + 4 * int64_t(BranchOffset(w)));
            // A try statement's hook may send a thrown value to a position
            // a constant names: such a position begins a run.
            if ((w >> 24) != 0xFF && Instr_Opcode(w) == 0 && Instr_Type1(w) == 2 && (w & kInstrOperandFlag))
                MarkRunStart(int32_t(CodeWordAt(m_words, o + 4)));
            o += size;
        }
        return true;
    }

    // Every path from the starts; words no path reaches never run.
    bool Check()
    {
        while (!m_work.empty()) {
            const uint32_t start = m_work.back();
            m_work.pop_back();
            m_state = m_entry[start];
            if (!RunFrom(start)) return false;
        }
        return true;
    }

    std::vector<uint32_t> TakeCatchPositions() { return SortedOnce(std::move(m_catchPositions)); }

    // The with-blocks whose target value on the stack the check took: one
    // that takes it on some path and not on another cannot be run as checked.
    bool TakeStackTargetWiths(std::vector<uint32_t>& positions)
    {
        m_stackTargetWiths = SortedOnce(std::move(m_stackTargetWiths));
        m_otherKindWiths = SortedOnce(std::move(m_otherKindWiths));
        std::vector<uint32_t> both;
        std::set_intersection(m_stackTargetWiths.begin(), m_stackTargetWiths.end(), m_otherKindWiths.begin(),
                              m_otherKindWiths.end(), std::back_inserter(both));
        if (!both.empty()) {
            snprintf(m_why, m_whySize,
                     "the with-block at offset %u takes its target from the stack on one path and not on another",
                     both.front());
            return false;
        }
        positions = std::move(m_stackTargetWiths);
        return true;
    }

private:
    static std::vector<uint32_t> SortedOnce(std::vector<uint32_t> v)
    {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    }

    // Positions inside an operand are refused when the interpreter gets
    // there, so no path goes on from them.
    void Reach(uint32_t offset, const StackState& state)
    {
        if (offset >= m_length || !m_isInstruction[offset / 4]) return;
        auto [it, fresh] = m_entry.try_emplace(offset, state);
        if (!fresh) {
            StackState joined = it->second;
            joined.Join(state);
            if (joined == it->second) return;
            // A loop that keeps lowering the known bytes would settle only
            // after as many passes as there are bytes: give them up early.
            if (++m_rejoins[offset] > kRejoinsBeforeFloorDrops && !joined.bottomKnown) joined.floor = 0;
            if (joined == it->second) return;
            it->second = std::move(joined);
        }
        m_work.push_back(offset);
    }

    // Steps along one run until it ends, jumps away or meets another run.
    bool RunFrom(uint32_t o)
    {
        while (o + 4 <= m_length) {
            m_at = o;
            m_word = CodeWordAt(m_words, o);
            m_flow = kFallThrough;
            if (!Step()) return false;
            const uint32_t next = o + uint32_t(Instr_Length(m_word));
            if (m_flow == kBranches || m_flow == kJumps) {
                const int64_t target = int64_t(o) + 4 * int64_t(BranchOffset(m_word));
                if (target >= 0 && target % 4 == 0) Reach(uint32_t(target), m_state);
            }
            if (m_flow == kEnds || m_flow == kJumps) return true;
            if (next < m_length && m_runStarts[next / 4]) {
                Reach(next, m_state);
                return true;
            }
            o = next;
        }
        return true;
    }

    bool Refuse(const char* format, Item want, Item got = kNoItem)
    {
        if (got == kNoItem)
            snprintf(m_why, m_whySize, format, m_word, m_at, kItemNames[want]);
        else
            snprintf(m_why, m_whySize, format, m_word, m_at, kItemNames[want], kItemNames[got]);
        return false;
    }

    // Takes the top item, which must be of kind `want`. A number may be
    // taken from what the check cannot follow; a string or a variable must
    // be shown to lie there.
    bool Take(Item want, uint32_t* mark = nullptr)
    {
        std::vector<Slot>& items = m_state.items;
        if (mark) *mark = 0;
        if (items.empty()) {
            if (m_state.bottomKnown)
                return Refuse("the instruction %08x at offset %u takes a %s from an empty stack", want);
            if (ReadThrough(want) && m_state.mixed)
                return Refuse("the instruction %08x at offset %u takes a %s where the code left a %s", want, kMixed);
            if (ReadThrough(want) || m_state.floor < kItemLeastBytes[want])
                return Refuse("the instruction %08x at offset %u takes a %s the code cannot be shown to leave", want);
            m_state.floor -= kItemLeastBytes[want];
            return true;
        }
        const Slot got = items.back();
        items.pop_back();
        if (mark) *mark = got.mark;
        if (got.item == want) return true;
        return Refuse("the instruction %08x at offset %u takes a %s where the code left a %s", want, Item(got.item));
    }
    void Put(Item item, uint32_t mark = 0) { m_state.items.push_back({item, mark}); }
    // Nothing is known of the stack any more but that at least `floor`
    // bytes lie on it.
    void Unknown(uint64_t floor = 0)
    {
        m_state.items.clear();
        m_state.bottomKnown = false;
        m_state.floor = floor;
    }
    uint64_t KnownBytes() const { return m_state.BytesBelow(0); }
    // Bytes moved that may lie below the frame's start.
    bool RefuseBytes(uint64_t bytes)
    {
        snprintf(m_why, m_whySize, "the instruction %08x at offset %u moves %llu bytes the code cannot be shown to leave",
                 m_word, m_at, static_cast<unsigned long long>(bytes));
        return false;
    }

    // The number of top items that make up exactly `bytes`, or -1 when an
    // item straddles the boundary or the items run out first.
    int64_t ItemsInBytes(uint64_t bytes) const
    {
        const std::vector<Slot>& items = m_state.items;
        uint64_t sum = 0;
        int64_t n = 0;
        while (sum < bytes && size_t(n) < items.size()) {
            const uint32_t width = kItemBytes[items[items.size() - 1 - size_t(n++)].item];
            if (width == 0) return -1;
            sum += width;
        }
        return sum == bytes ? n : -1;
    }

    // A copy of the top bytes as raw bits: numbers stay numbers; a copied
    // string or variable would be released twice, so it is not followed.
    bool CopyBytes(uint64_t bytes)
    {
        if (bytes > KnownBytes()) return RefuseBytes(bytes);
        const int64_t n = ItemsInBytes(bytes);
        if (n < 0) {
            Unknown(KnownBytes() + bytes);
            return true;
        }
        const size_t size = m_state.items.size();
        for (int64_t i = 0; i < n; ++i)
            if (ReadThrough(Item(m_state.items[size - size_t(n) + size_t(i)].item))) {
                Unknown(KnownBytes() + bytes);
                return true;
            }
        for (int64_t i = 0; i < n; ++i) m_state.items.push_back(m_state.items[size - size_t(n) + size_t(i)]);
        return true;
    }

    // The `upper` bytes on top change places with the `lower` bytes below.
    bool ExchangeBytes(uint64_t upper, uint64_t lower)
    {
        if (upper == 0 || lower == 0) return true;
        if (upper + lower > KnownBytes()) return RefuseBytes(upper + lower);
        const int64_t up = ItemsInBytes(upper);
        const int64_t all = ItemsInBytes(upper + lower);
        if (up < 0 || all < 0) {
            Unknown(KnownBytes());
            return true;
        }
        std::vector<Slot>& items = m_state.items;
        const auto end = items.end();
        std::rotate(end - all, end - up, end);
        return true;
    }

    // Drops the top bytes without releasing them.
    bool DropBytes(uint64_t bytes)
    {
        const uint64_t known = KnownBytes();
        if (bytes > known) return RefuseBytes(bytes);
        const int64_t n = ItemsInBytes(bytes);
        if (n < 0) Unknown(known - bytes);
        else m_state.items.resize(m_state.items.size() - size_t(n));
        return true;
    }

    // The index, the instance kind and the targets a variable access takes
    // from the stack. An instance kind taken from the stack never names
    // stacked targets (the interpreter holds to that).
    bool TakeAccess(uint32_t ref, bool isPush)
    {
        const bool plain = (ref & kPlainVariable) != 0;
        // A push of a plain variable with the reference flag pops an index too.
        if ((!plain || (isPush && (ref & kReference))) && !Take(kNumber4)) return false;
        if (!(ref & kKindInWord)) return Take(kNumber4);
        const int kind = Instr_LowHalf(m_word) + ((ref & kKindPlusId) ? kInstanceIdBase : 0);
        if (kind == kKindStackValue && !Take(kVariable)) return false;
        if (kind == kKindContainerKey && (!Take(kVariable) || !Take(kVariable))) return false;
        return true;
    }

    // What a 4-byte constant may name for a try statement's hook.
    uint32_t MarkOf(int32_t value) const
    {
        if (value == -1) return kNoPosition;
        if (value == kKindStackValue) return kStackValueKind;
        if (value >= 0 && uint32_t(value) < m_length && value % 4 == 0 && m_isInstruction[uint32_t(value) / 4])
            return uint32_t(value) / 4 + kFirstPosition;
        return 0;
    }

    // A call of the try statement's hook with two constants that name code
    // positions (or -1): a thrown value comes to those positions with the
    // stack as the hook left it and the value on top.
    void NoteTryHook(uint32_t finallyMark, uint32_t catchMark)
    {
        if (finallyMark == 0 || catchMark == 0 || finallyMark == kStackValueKind || catchMark == kStackValueKind ||
            (finallyMark == kNoPosition && catchMark == kNoPosition))
            return;
        StackState caught = m_state;
        caught.items.push_back({kVariable, 0});
        for (const uint32_t mark : {finallyMark, catchMark}) {
            if (mark < kFirstPosition) continue;
            const uint32_t at = (mark - kFirstPosition) * 4;
            m_catchPositions.push_back(at);
            Reach(at, caught);
        }
    }

    enum Flow { kFallThrough, kBranches, kJumps, kEnds };

    bool Step()
    {
        const uint32_t w = m_word;
        if ((w >> 24) == 0xFF) return StepBreak();
        const int op = Instr_Opcode(w);
        const uint32_t t1 = uint32_t(Instr_Type1(w)), t2 = uint32_t(Instr_Type2(w));
        const bool operand = (w & kInstrOperandFlag) != 0;
        switch (op) {
        case 0:
            if (t1 == 5) {
                // Without its operand the interpreter refuses it.
                if (!operand || !TakeAccess(CodeWordAt(m_words, m_at + 4), true)) {
                    if (operand) return false;
                    Unknown();
                }
                Put(kVariable);
            } else if (t1 == 7) {
                Put(kString);  // a debugger string is stacked as a string
            } else if (t1 == 2 && operand) {
                Put(kNumber4, MarkOf(int32_t(CodeWordAt(m_words, m_at + 4))));
            } else if (t1 == 15) {
                Put(kNumber4, MarkOf(Instr_LowHalf(w)));
            } else if (ItemOf(t1) != kNoItem) {
                Put(ItemOf(t1));
            }
            return true;
        case 1:
        case 2:
        case 3: Put(kVariable); return true;  // a local, global or built-in: no index is popped
        case 4: Put(kNumber4, MarkOf(Instr_LowHalf(w))); return true;
        case 5: return StepPop(t1, t2, operand);
        case 6: return StepDup(w);
        case 7: {
            // The handler reads its operand before it finds there is no
            // such conversion: a string or variable it reads must be there.
            uint32_t mark = 0;
            if (ItemOf(t1) != kNoItem && !Take(ItemOf(t1), &mark)) return false;
            if (ItemOf(t1) == kNoItem || ItemOf(t2) == kNoItem) {
                m_flow = kEnds;  // no such conversion: the activation stops with an error
                return true;
            }
            Put(ItemOf(t2), t1 == 2 && t2 == 5 ? mark : 0);  // an integer made a variable names the same
            return true;
        }
        case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 19: case 20: case 21:
            return StepBinary(op, t1, t2);
        case 17:
        case 18:
            if (t1 > 6) return true;  // no item: the handler leaves the stack alone
            if (!Take(ItemOf(t1))) return false;
            Put(t1 == 6 ? kVariable : ItemOf(t1));  // a string's number is a variable
            return true;
        case 22: m_flow = kJumps; return true;
        case 23:
        case 24:
            m_flow = kBranches;
            return Take(kNumber4);
        case 25: {
            if (t1 != 2 && t1 != 5) {
                Unknown();
                return true;
            }
            const int count = int(w & 0xFFFF) + (t1 == 5 ? 2 : 0);
            uint32_t marks[2] = {0, 0};
            for (int i = 0; i < count; ++i)
                if (!Take(kVariable, i < 2 ? &marks[i] : nullptr)) return false;
            // The function the call names, never the shape of its
            // arguments, makes it a try statement's hook or a throw.
            const bool named = t1 == 2 && (w & kInstrOperandFlag);
            const int32_t function = named ? int32_t(CodeWordAt(m_words, m_at + 4)) : -1;
            if (named && count == 2 && m_calls.tryHook >= 0 && function == m_calls.tryHook)
                NoteTryHook(marks[1], marks[0]);
            Put(kVariable);
            if (named && m_calls.throwValue >= 0 && function == m_calls.throwValue) m_flow = kEnds;
            return true;
        }
        case 26:
            // The target (a struct value, or an instance kind) gives way to
            // the with-block's own records; the body, and the popenv when
            // there is nothing to visit, run over them.
            if (w & kStructWith) {
                if (!Take(kVariable)) return false;
            } else {
                // A constant -9 takes the value below it as the target; the
                // interpreter takes it only at with-blocks the check saw so,
                // so a -9 computed at run time designates nothing.
                uint32_t mark = 0;
                if (!Take(kNumber4, &mark)) return false;
                if (mark == kStackValueKind) {
                    if (!Take(kVariable)) return false;
                    m_stackTargetWiths.push_back(m_at);
                } else {
                    m_otherKindWiths.push_back(m_at);
                }
            }
            Put(kWithRecord);
            m_flow = kBranches;
            return true;
        case 27:
            // The next instance runs the body again over the records; the
            // last one (or a break) drops them.
            if (t1 != 0 || t2 != 0xF) {
                const int64_t target = int64_t(m_at) + 4 * int64_t(BranchOffset(w));
                if (target >= 0 && target % 4 == 0) Reach(uint32_t(target), m_state);
            }
            return Take(kWithRecord);
        case 28: {
            const uint32_t type = (w >> 16) & 0xFF;
            if (type <= 6 && !Take(ItemOf(type))) return false;
            m_flow = kEnds;
            return true;
        }
        case 29: m_flow = kEnds; return true;
        case 30:
        case 31:
            if (ItemOf(t1) == kNoItem || t1 == 15) return true;
            return Take(ItemOf(t1));
        default: Unknown(); return true;
        }
    }

    // The binary instructions: a variable operand makes the result a
    // variable; typed operands give an item by their pair of types. A pair
    // the instruction has no computation for stops the activation with an
    // error, so nothing after it runs on that path.
    bool StepBinary(int op, uint32_t t1, uint32_t t2)
    {
        if (ItemOf(t1) == kNoItem || ItemOf(t2) == kNoItem || t1 == 15 || t2 == 15) {
            // No pair is computed, but the handler still resolves the
            // operands whose types take stack room (the top one first) and
            // reads what a string or variable points at: those must be what
            // the code left.
            for (const uint32_t t : {t1, t2})
                if (t != 15 && ItemOf(t) != kNoItem && !Take(ItemOf(t))) return false;
            Unknown();
            return true;
        }
        if (!Take(ItemOf(t1)) || !Take(ItemOf(t2))) return false;
        if (op == 21) Put(kNumber4);  // a boolean
        else if (t1 == 5 || t2 == 5) Put(kVariable);
        else return PutTypedResult(op, t1, t2);
        return true;
    }

    bool PutTypedResult(int op, uint32_t right, uint32_t left)
    {
        // The instructions that read a string operand as a number when its
        // text is one (else the string matches no pair).
        const bool converts = op != 8 && op != 12;
        Item result = kNoItem;
        bool agree = true;
        for (const uint32_t r : {right, converts && right == 6 ? 0u : right})
            for (const uint32_t l : {left, converts && left == 6 ? 0u : left}) {
                const Item item = PairResult(op, l, r);
                if (item == kNoItem) continue;
                if (result != kNoItem && item != result) agree = false;
                result = item;
            }
        if (result == kNoItem) {
            m_flow = kEnds;
            return true;
        }
        if (agree) Put(result);
        else Unknown(KnownBytes() + 4);  // a number of either width
        return true;
    }

    // The item of a pair the instruction computes (the left operand lies
    // below the right one), or no item when it has no computation for it.
    static Item PairResult(int op, uint32_t l, uint32_t r)
    {
        const auto number = [](uint32_t t) { return t == 0 || t == 2 || t == 3; };
        if (number(l) && number(r)) return l == 2 && r == 2 ? kNumber4 : kNumber8;
        switch (op) {
        case 12:  // add: a number or a text and a text
            if (r != 6) return kNoItem;
            if (l == 6) return kString;
            return l == 2 ? kNumber4 : number(l) ? kNumber8 : kNoItem;
        case 8:  // mul: a count and a text repeats the text
            return r == 6 && (l == 0 || l == 2) ? kString : kNoItem;
        case 14:  // and, or: bools, or a bool and a double
        case 15:
            if (l == 4 && r == 4) return kNumber4;
            return (l == 4 && r == 0) || (l == 0 && r == 4) ? kNumber8 : kNoItem;
        case 16: return l == 4 && r == 4 ? kNumber4 : kNoItem;  // xor: bools
        default: return kNoItem;
        }
    }

    bool StepPop(uint32_t t1, uint32_t t2, bool operand)
    {
        if (t1 == 15) {
            // The rotation: the top item under the D bytes below it, then
            // the stack pointer moves by P.
            const uint32_t w = m_word;
            static constexpr uint32_t kWidths[16] = {8, 4, 4, 8, 4, 16, 8};
            const int d = int(int8_t(w & 0xFF)) * 4;
            const int p = int(int8_t((w >> 8) & 0xFF)) * 4;
            if (d > 0 && !ExchangeBytes(kWidths[t2], uint32_t(d))) return false;
            if (p > 0 && !DropBytes(uint32_t(p))) return false;
            if (p < 0) Unknown(KnownBytes() + uint64_t(-p));
            return true;
        }
        const bool erase = t1 == 5 && (t2 == 8 || t2 == 9);  // delete (leaves a variable), unset
        if (!operand || (t1 != 5 && t1 != 2) || (ItemOf(t2) == kNoItem && !erase)) {
            Unknown();  // malformed forms: the interpreter stops at them
            return true;
        }
        const uint32_t ref = CodeWordAt(m_words, m_at + 4);
        // pop.v.T: the value lies below the index, kind and targets; pop.i.T: on top.
        if (t1 == 2 && !Take(ItemOf(t2))) return false;
        if (!TakeAccess(ref, false)) return false;
        if (erase) {
            if (t2 == 8) Put(kVariable);
        } else if (t1 == 5 && !Take(ItemOf(t2))) {
            return false;
        }
        return true;
    }

    bool StepDup(uint32_t w)
    {
        const uint32_t type = (w >> 16) & 0xFF;
        if (w & 0x8000) {
            const uint64_t l = w & 0x7FF, m = (w >> 11) & 0xF;
            if (type == 5) return ExchangeBytes(l * 16, m * 16);
            if (type == 2) return ExchangeBytes(l * 4, m * 4);
            if (type == 15) return ExchangeBytes(m * 16, l * 16);
            return true;
        }
        const uint64_t n = uint64_t(w & 0x7FFF) + 1;
        switch (type) {
        case 0:
        case 3: return CopyBytes(n * 8);
        case 1:
        case 2:
        case 4: return CopyBytes(n * 4);
        case 5:
        case 6: {
            // Each copy takes a reference or a new record: the items are read.
            const Item item = type == 5 ? kVariable : kString;
            const StackState before = m_state;
            for (uint64_t i = 0; i < n; ++i)
                if (!Take(item)) return false;
            m_state = before;
            for (uint64_t i = 0; i < n; ++i) Put(item);
            return true;
        }
        default: return true;
        }
    }

    bool StepBreak()
    {
        switch (Instr_LowHalf(m_word)) {
        case -2:  // element read: index and array in, the element out
        case -4:  // element reference
            if (!Take(kNumber4) || !Take(kVariable)) return false;
            Put(kVariable);
            return true;
        case -3:  // element write: index, reference and value in
            return Take(kNumber4) && Take(kVariable) && Take(kVariable);
        case -5: return Take(kNumber4);
        case -6:
        case -10: Put(kNumber4); return true;
        case -11: Put(kVariable); return true;
        default: return true;  // breakpoints, checks and markers leave the stack
        }
    }

    const uint8_t* m_words;
    uint32_t m_length;
    VMCheckCalls m_calls;
    char* m_why;
    size_t m_whySize;
    std::vector<bool> m_runStarts;
    std::vector<bool> m_isInstruction;
    std::vector<uint32_t> m_catchPositions;
    std::vector<uint32_t> m_stackTargetWiths;  // pushenv offsets reached with a constant -9
    std::vector<uint32_t> m_otherKindWiths;    // pushenv offsets reached with any other kind
    std::unordered_map<uint32_t, uint32_t> m_rejoins;
    std::unordered_map<uint32_t, StackState> m_entry;  // the joined state at each run's start
    std::vector<uint32_t> m_work;
    StackState m_state;
    Flow m_flow = kFallThrough;
    uint32_t m_at = 0;
    uint32_t m_word = 0;
};

// What the check found in the code words of the loaded game that the
// interpreter relies on.
struct CheckedWords {
    std::vector<uint32_t> catchPositions;
    std::vector<uint32_t> stackTargetWiths;
};

std::map<const uint8_t*, CheckedWords>& Checked()
{
    static std::map<const uint8_t*, CheckedWords> checked;
    return checked;
}

bool Holds(const std::vector<uint32_t>& sorted, int32_t position)
{
    return position >= 0 && std::binary_search(sorted.begin(), sorted.end(), uint32_t(position));
}

} // namespace

bool VM_CheckCode(const uint8_t* words, uint32_t length, const uint32_t* entryStarts, size_t entryStartCount,
                  const VMCheckCalls& calls, char* why, size_t whySize)
{
    if (!words || length < 4) return true;
    Checker checker(words, length, calls, why, whySize);
    if (!checker.Survey()) return false;
    checker.MarkEntry(0);
    for (size_t i = 0; i < entryStartCount; ++i) checker.MarkEntry(entryStarts[i]);
    if (!checker.Check()) return false;
    CheckedWords found;
    if (!checker.TakeStackTargetWiths(found.stackTargetWiths)) return false;
    found.catchPositions = checker.TakeCatchPositions();
    Checked()[words] = std::move(found);
    return true;
}

void VM_ForgetCheckedCode() { Checked().clear(); }

bool VM_CatchPositionChecked(const uint8_t* words, int32_t position)
{
    const auto& all = Checked();
    const auto found = all.find(words);
    if (found == all.end()) return true;  // words the check never saw
    return Holds(found->second.catchPositions, position);
}

bool VM_StackTargetWithChecked(const uint8_t* words, int32_t position)
{
    const auto& all = Checked();
    const auto found = all.find(words);
    if (found == all.end()) return true;
    return Holds(found->second.stackTargetWiths, position);
}
