// The JSON family of the file registrar.
#pragma once

void AddJsonFunctions();
