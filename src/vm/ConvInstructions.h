// Conversion and comparison instructions (DoConv, DoConvIntToVariable,
// DoSet; the handlers are declared with all others in vm/Instructions.h).
#pragma once

// The tolerance of numeric comparisons: two numbers whose difference lies
// within it compare equal. Initially 1e-05; math_set_epsilon changes it.
extern double QBLMathEpsilon;
