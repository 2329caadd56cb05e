#pragma once
#include <cstddef>
#include <pthread.h>

// Small helpers shared by the player's modules.

int min_int(int a, int b);

// Starts a detached worker thread running routine(param) at once.
// Returns the thread's handle, or 0 when the start fails.
using ThreadRoutine = void (*)(void*);
using ThreadHandle = pthread_t;
ThreadHandle spawn_thread(ThreadRoutine routine, void* param);

// Lowers Windows-1251 text in place: А..Я and A..Z; Ё (0xA8) and all else stay.
char* lower_cp1251(char* text);

// The system's message text for an error code (0: the calling thread's last error),
// allocated with malloc and owned by the caller; null when there is none.
char* system_error_text(int code);

// A zeroed block that lives until the process ends; null for size 0 or on failure
// (a failure is also told through the notice handler).
void* heap_alloc_zeroed(size_t size);

// Where heap_alloc_zeroed tells its failures; defaults to standard error.
using NoticeHandler = void (*)(const char* text);
void set_notice_handler(NoticeHandler handler);
