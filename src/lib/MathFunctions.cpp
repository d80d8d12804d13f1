/*
 * Adds the maths, array, string and conversion families to the function table; reordering the
 * calls would shift the built-ins' indexes.
 */
#include "lib/MathFamilies.h"
#include "vm/FunctionRegistrars.h"

void InitMathFunctions()
{
    AddTypeFunctions();
    AddMethodFunctions();
    AddArrayFunctions();
    AddArraySearchFunctions();
    AddArraySetFunctions();
    AddArrayAccessors();
    AddStringFunctions();
    AddStringBuildFunctions();
    AddRandomMathFunctions();
    AddGeometryFunctions();
    AddConversionFunctions();
    AddWeakRefFunctions();
}
