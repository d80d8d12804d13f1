// A script: a named code object callable by its id (call index 100000 +
// id). The script table itself is not built yet; calls look scripts up with
// Script_Data (vm/VmModule.h).
#pragma once

class CCode;

class CScript {
public:
    CCode* GetCode() const { return m_pCode; }

    CCode* m_pCode = nullptr;      // the script's code object
    const char* m_pName = nullptr; // its name
};
