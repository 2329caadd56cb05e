#pragma once
// The engine's start and its ordered end: BASS_Free, or the process's end when the caller
// never called it.
namespace orva_audio {

// Channels and syncs may begin (BASS_Init). The first call also registers atExit to run at
// the process's end, before the static objects constructed until then are destroyed.
void beginEngine(void (*atExit)());
// ORVA_PrepareInit: a process that ends before BASS_Init waits (a few seconds at most) for
// the threads it started, FFmpeg's loading and the device check, and lets the sound system go.
void beginPreparing();
// Every thread of the engine stopped and joined: no channel begins any more, the open ones
// and the ones being opened are cancelled, a network read or the sound device's thread is
// woken, the sync thread ends. A thread held by a caller's callback is waited for a few
// seconds at most, then left to end on its own.
void endEngine();

// The process's end runs the engine's end (endAtExit): from then on an open that it cancelled
// does not return into its caller, whose objects static destruction may be freeing by then;
// that thread stays in the engine and ends with the process.
void markProcessEnd();
void holdIfProcessEnds();

}  // namespace orva_audio
