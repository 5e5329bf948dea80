// The debug overlay's two audio pages, laid out as overlay pages (runtime/overlay_page.h) that the
// runner hands to the overlay: the playing sources and the sync group chosen with
// audio_sync_group_debug.
#pragma once
#include "runtime/overlay_page.h"

// "Audio Debug!", "Active Sources" and a row per playing source of the current context: its id,
// current buffer, buffers processed and queued, gain, buffer name, play offset and a box per queued
// buffer. Nothing without a current context.
void AudioDebug_Draw(const OverlayPageMetrics& metrics, OverlayPage* page);
// "Audio Sync Count %d"; with a valid debug group its figures, a bar per queued block and a line
// per member.
void COggAudio_DrawSyncDebug(const OverlayPageMetrics& metrics, OverlayPage* page);
