#pragma once

// The animation-curve functions of the resource section, registered in two
// runs because the sequence functions stand between them: the lookups
// (animcurve_get .. animcurve_channel_evaluate), then the table and the
// constructors (animcurve_create .. animcurve_point_new).
void AddAnimCurveLookupFunctions();
void AddAnimCurveTableFunctions();
