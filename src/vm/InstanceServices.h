// What the interpreter asks of objects and instances; the object subsystem
// (object/WithIterator.cpp, object/ObjectTable.cpp) answers.
#pragma once

#include <vector>

class QXObjectBase;

// The first record the with-iterator yields for a target whose instance
// flags have neither 0x1 nor 0x100000 set: -1 self, -2 other, -5 the global
// object, an id that instance, -3 and object indices their instances.
QXObjectBase* WithObj_FirstLive(int target, QXObjectBase* self, QXObjectBase* other);

bool Object_Exists(int index);
// The object's name; "<undefined>" when there is no such object or it has no name.
const char* Object_Name(int index);

// The live targets of a with-block (created, neither dead, deactivated nor
// provisionally dead), each once, in discovery order, replacing found's
// contents: every instance for -3, else an object's instances and then the
// pending changes and activations of it or a descendant.
void WithTargets_Collect(int target, QXObjectBase* self, QXObjectBase* other, std::vector<QXObjectBase*>& found);
// The instance of an id when it is a live with-target, else null.
QXObjectBase* WithTargets_Instance(int id);
