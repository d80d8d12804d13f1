#include "lib/MathFamilies.h"
#include "vm/FunctionRegistrars.h"

void InitMathFunctions()
{
    AddStringFunctions();
    AddStringBuildFunctions();
    AddRandomMathFunctions();
    AddGeometryFunctions();
}
