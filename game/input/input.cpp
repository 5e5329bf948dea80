// The player's files. Each script answers as its callers expect until its body lands.
#include "game_link.h"

GAME_SCRIPT(scr_pdata_init) {}
GAME_SCRIPT(scr_pdata_load) {}
GAME_SCRIPT(scr_pdata_load_progress) {}
GAME_SCRIPT(scr_pdata_save) {}
GAME_SCRIPT(scr_pdata_reset_progress) {}
// In memory only until the save files land: every monster back to no record.
GAME_SCRIPT(scr_pdata_reset_records) {
  const gapi::Value max = g.mondata_max;
  if (!max.IsNumber()) return;
  for (int32_t i = 0; !gapi::Greater(i, max.Real()) && i < 1000; ++i) g.mondata_best[i] = 9999;
}
