/*
 * Both audio drawers receive the same page and metrics, sources first; with neither bit set, the
 * empty page returns before any metrics are fetched.
 */
#include "runner/audio_pages.h"

#include "audio/audio_debug.h"
#include "devtools/debug_overlay.h"

OverlayPage Runner_AudioPages(int32_t switchWord) {
  OverlayPage page;
  if ((switchWord & (kOverlayAudioPage | kOverlaySyncPage)) == 0) return page;
  const OverlayPageMetrics metrics = DebugOverlay_PageMetrics();
  if ((switchWord & kOverlayAudioPage) != 0) AudioDebug_Draw(metrics, &page);
  if ((switchWord & kOverlaySyncPage) != 0) COggAudio_DrawSyncDebug(metrics, &page);
  return page;
}
