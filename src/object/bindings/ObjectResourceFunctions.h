#pragma once

// The object section of the resource functions: object_exists ..
// object_set_mask.
void InitObjectResourceFunctions();
