// The surface script functions.
#pragma once

void AddSurfaceFunctions();
