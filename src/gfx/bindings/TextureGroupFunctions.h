// The texture and texture-group script functions, registered in their place
// within the resource registrar.
#pragma once

// texture_is_ready .. texture_debug_messages.
void InitTextureFunctions();
