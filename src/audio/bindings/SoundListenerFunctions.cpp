// The listener: position, velocity, orientation, master gain, masks and
// infos; the forms without a listener index act on listener 0.
#include "audio/bindings/SoundArguments.h"
#include "audio/bindings/SoundFunctionFamilies.h"
#include "audio/front/AudioEntries.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Carries script calls about listeners to the front end. Position, velocity, orientation and gain
// each have two setters, one with a listener index and one without, and both end in the same
// Audio_Listener call. The listener mask handlers take no index, because they read and write one
// global mask. Nothing is stored here, so the two forms cannot drift apart.
void F_AudioSetListenerPosition(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_ListenerSetPosition(0, QXGetReal(a, 0), QXGetReal(a, 1), QXGetReal(a, 2));
}
void F_AudioSetListenerVelocity(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_ListenerSetVelocity(0, QXGetReal(a, 0), QXGetReal(a, 1), QXGetReal(a, 2));
}
void F_AudioSetListenerOrientation(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    // The fixed 0 fills the index slot, so script argument 0 becomes the second parameter and
    // argument 5 the seventh. The indexed form below reads the same six values one place later.
    Audio_ListenerSetOrientation(0, QXGetReal(a, 0), QXGetReal(a, 1), QXGetReal(a, 2), QXGetReal(a, 3),
                                 QXGetReal(a, 4), QXGetReal(a, 5));
}
void F_AudioSetListenerPositionN(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    // Argument 0 is the listener here, which moves the coordinates to 1, 2 and 3; in the form
    // without an index they sit at 0, 1 and 2.
    Audio_ListenerSetPosition(QXGetInt32(a, 0), QXGetReal(a, 1), QXGetReal(a, 2), QXGetReal(a, 3));
}
void F_AudioSetListenerVelocityN(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_ListenerSetVelocity(QXGetInt32(a, 0), QXGetReal(a, 1), QXGetReal(a, 2), QXGetReal(a, 3));
}
void F_AudioSetListenerOrientationN(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_ListenerSetOrientation(QXGetInt32(a, 0), QXGetReal(a, 1), QXGetReal(a, 2), QXGetReal(a, 3),
                                 QXGetReal(a, 4), QXGetReal(a, 5), QXGetReal(a, 6));
}
void F_AudioGetListenerData(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetInt32(&r, Audio_ListenerGetData(QXGetInt32(a, 0)));
}
void F_AudioSetMasterGain(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    // The master gain is simply the gain of listener 0, so audio_master_gain(0.5) and
    // audio_set_master_gain(0, 0.5) make the same front-end call.
    Audio_ListenerSetGain(0, QXGetFloat(a, 0));
}
void F_AudioSetMasterGainN(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_ListenerSetGain(QXGetInt32(a, 0), QXGetFloat(a, 1));
}
void F_AudioGetMasterGainN(RValue& r, CInstance*, CInstance*, int, SoundArgs a)
{
    SetReal(&r, Audio_ListenerGetGain(QXGetInt32(a, 0)));
}
void F_AudioGetListenerMask(RValue& r, CInstance*, CInstance*, int, SoundArgs)
{
    // A full mask of 32 set bits is seen by the script as -1, since the result is stored as a
    // signed integer.
    SetInt32(&r, static_cast<int32_t>(Audio_ListenerGetGlobalMask()));
}
void F_AudioSetListenerMask(RValue&, CInstance*, CInstance*, int, SoundArgs a)
{
    Audio_ListenerSetGlobalMask(QXGetUint32(a, 0));
}
// Registered without arguments, yet it takes the listener: read only when given.
void F_AudioGetListenerInfo(RValue& r, CInstance*, CInstance*, int argc, SoundArgs a)
{
    // The argc test comes before a[0] is touched; a call without arguments has no element to read
    // and gets -1.
    SetReal(&r, argc >= 1 ? Audio_ListenerGetInfo(QXGetInt32(a, 0)) : -1);
}
void F_AudioGetListenerCount(RValue& r, CInstance*, CInstance*, int, SoundArgs)
{
    SetReal(&r, Audio_ListenerGetCount());
}

}  // namespace

// This is the first family InitSoundFunctions adds, so a name inserted here moves the indices of
// every sound function registered after it.
void AddSoundListenerFunctions()
{
    Function_Add("audio_listener_position", F_AudioSetListenerPosition, 3, true);
    Function_Add("audio_listener_velocity", F_AudioSetListenerVelocity, 3, true);
    Function_Add("audio_listener_orientation", F_AudioSetListenerOrientation, 6, true);
    Function_Add("audio_listener_set_position", F_AudioSetListenerPositionN, 4, true);
    Function_Add("audio_listener_set_velocity", F_AudioSetListenerVelocityN, 4, true);
    Function_Add("audio_listener_set_orientation", F_AudioSetListenerOrientationN, 7, true);
    Function_Add("audio_listener_get_data", F_AudioGetListenerData, 1, true);
    Function_Add("audio_master_gain", F_AudioSetMasterGain, 1, true);
    Function_Add("audio_set_master_gain", F_AudioSetMasterGainN, 2, true);
    Function_Add("audio_get_master_gain", F_AudioGetMasterGainN, 1, true);
    Function_Add("audio_get_listener_mask", F_AudioGetListenerMask, 0, true);
    Function_Add("audio_set_listener_mask", F_AudioSetListenerMask, 1, true);
    // The 0 here and the argc test in F_AudioGetListenerInfo belong together: calls with no
    // argument are accepted, so the handler has to cope with them.
    Function_Add("audio_get_listener_info", F_AudioGetListenerInfo, 0, true);
    Function_Add("audio_get_listener_count", F_AudioGetListenerCount, 0, true);
}
