// The rendering core as the runner sees it: the device calls, which go to
// the host's graphics back end, and the stand-ins for the rest.
#pragma once

#include "gfx/EffectDefs.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Primitives.h"
#include "gfx/RenderStates.h"
#include "gfx/Shader.h"
#include "gfx/StandIns.h"
#include "gfx/TextureGroup.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBufferTable.h"
#include "gfx/VertexFormat.h"
