#pragma once

// The script section of the resource functions: script_exists,
// script_get_name, script_execute and script_execute_ext.
void InitScriptResourceFunctions();
