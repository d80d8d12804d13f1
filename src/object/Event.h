// CEvent: one event of an object: the code it runs (null when the event has
// none) and the index of the object that defined it. Objects that inherit
// the event share the record; the defining object owns it.
#pragma once

#include <cstdint>

class CCode;
class CInstance;

class CEvent {
public:
    CEvent(CCode* code, int32_t objectIndex) : m_pCode(code), m_OwnerObjectID(objectIndex) {}
    // Deletes the code object the loader made for it.
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Nothing to compile: events run bytecode as it is.
    bool Compile() { return true; }
    // Runs the code, if any, on self with other, the argument-relative flag
    // cleared for the duration. The result is discarded.
    void Execute(CInstance* self, CInstance* other) const;

    CCode* m_pCode;
    int32_t m_OwnerObjectID;
};

// The byte read by the built-in variable argument_relative; false while an
// event's code runs.
extern uint8_t Argument_Relative;
