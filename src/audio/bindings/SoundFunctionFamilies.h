// The families the sound-function registrar adds, each from its own file, in
// the order their names take in the built-in table.
#pragma once

// audio_listener_*, audio_*master_gain, the listener masks and infos.
void AddSoundListenerFunctions();
// audio_emitter_*.
void AddSoundEmitterFunctions();
// audio_play_sound, _on, _at, _ext.
void AddSoundPlayFunctions();
// Stopping, pausing and the playing state; the sound queries; gain, pitch,
// track position, loops and listener masks of sounds and voices.
void AddSoundControlFunctions();
// audio_system*, the voice count, the falloff model, debugging, errors and
// the decibel conversions.
void AddSoundEngineFunctions();
// audio_group_*.
void AddSoundGroupFunctions();
// Buffer sounds, play queues and recording.
void AddSoundBufferFunctions();
// Sync groups.
void AddSoundSyncGroupFunctions();
// Streams, buses and effects.
void AddSoundStreamBusFunctions();
// The retired music functions.
void AddSoundMusicFunctions();
