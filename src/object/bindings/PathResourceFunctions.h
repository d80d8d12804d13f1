#pragma once

// The path section of the resource functions: path_exists .. path_shift.
void InitPathResourceFunctions();
