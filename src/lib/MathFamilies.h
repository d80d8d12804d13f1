// The families that the maths registrar adds, each in its own file. The
// registrar calls them in the order the function table must list them.
#pragma once

void AddTypeFunctions();         // is_* type tests
void AddMethodFunctions();       // method_get_index, method_get_self, method_call
void AddArrayFunctions();        // creating, resizing, copying, comparing, sorting arrays
void AddArraySearchFunctions();  // finding, testing, visiting, folding, filtering, mapping
void AddArraySetFunctions();     // unique values, reversing, concatenation, union, intersection
void AddArrayAccessors();        // element get/set, 2D and increment forms, array owner
void AddStringFunctions();        // measuring, searching, cutting, case
void AddStringBuildFunctions();   // building, formatting, splitting, joining
void AddRandomMathFunctions();    // random numbers, rounding, trigonometry
void AddGeometryFunctions();      // distances, directions, dot products
void AddConversionFunctions();    // real, bool, int64, ptr, typeof, instanceof, handle_parse
void AddWeakRefFunctions();       // weak_ref_create, weak_ref_alive, weak_ref_any_alive
