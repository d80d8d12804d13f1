#pragma once

struct RValue;
class CSequence;

// The sequence and animation-curve section of the resource functions:
// animcurve_get .. sequence_instance_override_object.
void InitSequenceFunctions();

// The sequence an argument names: a string by name (the first sequence so
// named), a struct when it holds a sequence, anything else as a sequence
// reference or index checked against the table (with the reader's errors).
// Null when none results.
CSequence* GetSequenceFromRValue(RValue* args, int index);
