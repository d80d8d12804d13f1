// The retired music functions: each says so on the debug console and does
// nothing else.
#include "audio/bindings/SoundArguments.h"
#include "audio/bindings/SoundFunctionFamilies.h"
#include "core/Console.h"
#include "vm/FunctionTable.h"

namespace {

// Keeps the old music names callable while playing nothing: each handler ignores its arguments and
// prints one line to the debug console. Only F_AudioMusicIsPlaying also writes a result.
void F_AudioPlayMusic(RValue&, CInstance*, CInstance*, int, SoundArgs)
{
    DebugConsoleOutput("audio_play_music :: deprecated function\n");
}
void F_AudioStopMusic(RValue&, CInstance*, CInstance*, int, SoundArgs)
{
    DebugConsoleOutput("audio_stop_music :: deprecated function\n");
}
void F_AudioPauseMusic(RValue&, CInstance*, CInstance*, int, SoundArgs)
{
    DebugConsoleOutput("audio_pause_music :: deprecated function\n");
}
void F_AudioResumeMusic(RValue&, CInstance*, CInstance*, int, SoundArgs)
{
    DebugConsoleOutput("audio_resume_music :: deprecated function\n");
}
void F_AudioMusicIsPlaying(RValue& r, CInstance*, CInstance*, int, SoundArgs)
{
    DebugConsoleOutput("audio_music_is_playing :: deprecated function\n");
    // A query needs an answer, and false agrees with the other handlers, which never start any
    // music; a script waiting for the music to end can go on.
    SetBool(&r, false);
}
void F_AudioMusicGain(RValue&, CInstance*, CInstance*, int, SoundArgs)
{
    DebugConsoleOutput("audio_music_gain :: deprecated function\n");
}

}  // namespace

void AddSoundMusicFunctions()
{
    // The handlers read no arguments, so the counts describe only how scripts call these names.
    // The entries still take up places in the built-in table.
    Function_Add("audio_play_music", F_AudioPlayMusic, 2, true);
    Function_Add("audio_stop_music", F_AudioStopMusic, 0, true);
    Function_Add("audio_pause_music", F_AudioPauseMusic, 0, true);
    Function_Add("audio_resume_music", F_AudioResumeMusic, 0, true);
    Function_Add("audio_music_is_playing", F_AudioMusicIsPlaying, 0, true);
    Function_Add("audio_music_gain", F_AudioMusicGain, 2, true);
}
