// Reads and writes the native properties of a script object through its
// prototype (or the object itself, when it carries the property), as game
// code does, and collects the script errors they raise, whether shown or
// thrown. Shared by the sequence property tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/ErrorRecord.h"
#include "core/RValue.h"
#include "core/ScriptErrorLog.h"
#include "support/BuiltinCaller.h"

namespace testsupport {

class PropertyAccess {
public:
    RValue Get(QXObjectBase* object, const char* name, int32_t index = ARRAY_INDEX_NO_INDEX)
    {
        RValue out = Undef();
        Run([&] { GET_RValue_Property(&out, Cell(object, name), object, index); });
        return out;
    }
    std::string Read(QXObjectBase* object, const char* name, int32_t index = ARRAY_INDEX_NO_INDEX)
    {
        RValue out = Get(object, name, index);
        std::string text = Shown(out);
        RELEASE_RValue(&out);
        return text;
    }
    // The objects of an array-valued property, in array order.
    std::vector<QXObjectBase*> Objects(QXObjectBase* object, const char* name)
    {
        RValue out = Get(object, name);
        std::vector<QXObjectBase*> objects;
        if (out.Kind() == VALUE_ARRAY)
            for (int32_t i = 0; i < Array_GetLength(out.pRefArray); ++i)
                objects.push_back(Array_GetEntry(out.pRefArray, i)->pObj);
        RELEASE_RValue(&out);
        return objects;
    }
    void Set(QXObjectBase* object, const char* name, RValue value, int32_t index = ARRAY_INDEX_NO_INDEX)
    {
        Run([&] { SET_RValue_Property(Cell(object, name), &value, object, index); });
        RELEASE_RValue(&value);
    }
    std::vector<std::string> Taken()
    {
        std::vector<std::string> all = m_log.Take();
        all.insert(all.end(), m_thrown.begin(), m_thrown.end());
        m_thrown.clear();
        return all;
    }

private:
    // The object's own property (a keyframe store has one), else its class's.
    static RValue* Cell(QXObjectBase* object, const char* name)
    {
        return object->HasValue(name) ? object->FindValue(name) : object->m_prototype->FindValue(name);
    }
    void Run(const std::function<void()>& access)
    {
        try {
            access();
        } catch (const QXQBLException& e) {
            m_thrown.push_back(e.Error() ? e.Error()->message : "thrown value");
        }
    }
    ScriptErrorLog m_log;
    std::vector<std::string> m_thrown;
};

inline RValue StructOf(QXObjectBase* object)
{
    RValue v;
    SetObject(&v, object);
    return v;
}

} // namespace testsupport
