// What helps a game's developer find why rollback play goes wrong: the
// warning about references that a room change leaves dangling, and the
// printers of saved states (summary, dump, field-by-field differences).
// None of them changes the game.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/RValue.h"

class CInstance;
class QXObjectBase;

namespace Rollback {

class DeadRefsCheckContext {
public:
    explicit DeadRefsCheckContext(const std::vector<CInstance*>& instances);
    void CheckInstance(CInstance* instance);
    void CheckRValue(CInstance* owner, int slot, const RValue* value);

private:
    std::unordered_set<int32_t> m_valid;
    std::unordered_set<const void*> m_visited;
};

// Warns about every reference that the persistent managed instances hold
// to something that is not a saved instance of the room.
void Check_Dead_Refs();

// Prints the summary of a state.
void log_game_state_summary(const uint8_t* state, int length);
// The summary and a hexadecimal dump.
void log_game_state(const uint8_t* state, int length);

// The difference report of two states of one frame.
class DumpDiff {
public:
    void Show(const uint8_t* base, int baseLength, const uint8_t* rollback, int rollbackLength);

    void CheckAndPrintDiffInHashMap(int at, const char* name, const std::string& label, QXObjectBase* a,
                                    QXObjectBase* b);
    void CheckAndPrintDiffInRVar(int at, const char* name, const std::string& label, const RValue* a,
                                 const RValue* b);
    void CheckAndPrintDiffInArray(int at, const char* name, const std::string& label, const RValue* a,
                                  const RValue* b);
    void CheckAndPrintDiffInObj(int at, const char* name, const std::string& label, const RValue* a, const RValue* b);

private:
    void CompareInstances(int at, CInstance* a, CInstance* b);
    std::unordered_set<const void*> m_visited;
};

} // namespace Rollback
