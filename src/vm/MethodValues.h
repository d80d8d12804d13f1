// Method values: what `method` makes and the prototype every method shares.
// The struct runtime makes constructors with `method`; the script library's
// method family registers it.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;
class CInstance;

// `method` (context, function): a method value of a built-in, script or
// extension function index, or a method rebound, bound to the context
// (unbound for undefined or a struct without object). Unbound methods of an
// index are made once and shared.
void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The prototype of every method object (class "[[Method]]", holding
// "toString"), made on first use and kept for the run. Method objects take
// it through the core's ObjectServiceHooks, which start-up sets.
QXObjectBase* GetMethodPrototype();

// A new start: the methods and the prototype made so far are not reused.
void Method_ResetCache();
