// The built-in variable table at start-up: every slot named in its fixed
// order, then each owner fills its slots, in the order of their first slot.
#include "runner/BuiltinVariables.h"

#include "audio/bindings/AudioVariables.h"
#include "core/bindings/RunVariables.h"
#include "data/bindings/DataVariables.h"
#include "gfx/bindings/GraphicsVariables.h"
#include "lib/DateVariables.h"
#include "lib/TamloVariables.h"
#include "net/bindings/NetVariables.h"
#include "object/bindings/InstanceVariables.h"
#include "physics/bindings/PhysicsVariables.h"
#include "platform/bindings/InputVariables.h"
#include "room/bindings/RoomVariables.h"
#include "runner/DirectoryVariables.h"
#include "vm/BuiltinVariables.h"
#include "vm/bindings/ScriptVariables.h"

void InitBuiltinVariables()
{
    INITIALIZE_Variable_BuiltIn();
    InitInstanceVariables();
    InitDataVariables();
    InitPhysicsVariables();
    InitGraphicsVariables();
    InitRunVariables();
    InitScriptVariables();
    InitRoomVariables();
    InitDirectoryVariables();
    InitInputVariables();
    InitDateVariables();
    InitAudioVariables();
    InitTamloBuiltInVariables();
    Rollback::InitMultiplayerVariables();
    Wallpaper::InitWallpaperVariables();
}
