// The debug-overlay controls that game code builds: views, sections and
// controls bound to debug references (dbg_*), and ref_create.
#pragma once

void AddDebugViewFunctions();
