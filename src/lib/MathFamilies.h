// The families that the maths registrar adds, each in its own file. The
// registrar calls them in the order the function table must list them.
#pragma once

void AddStringFunctions();        // measuring, searching, cutting, case
void AddStringBuildFunctions();   // building, formatting, splitting, joining
void AddRandomMathFunctions();    // random numbers, rounding, trigonometry
void AddGeometryFunctions();      // distances, directions, dot products
