// Cross-kind comparison of script values with an epsilon, and the
// set/add/multiply step that grid regions apply to cells.
#pragma once

struct RValue;

// -1 a orders first, 0 equal, 1 a orders after (or differs without order),
// -2 the two cannot be compared. Marks on kind words are ignored.
int QXCompareVal(const RValue& a, const RValue& b, double epsilon, bool throwErrors);

// op 1 set, 2 add, 3 multiply; other ops do nothing.
void DoOperation(int op, RValue* target, RValue* operand);
