// The one-shot answers of the workshop operations: each handler keeps the request id its builtin
// answered and posts its map as the Steam event.
#pragma once
#include <cstdint>

#include "steam/steam_sdk.h"

enum class UgcAnswer { CreateItem, SubmitItemUpdate, Subscribe, Unsubscribe, ItemDetails, Query };

// Takes the next request id for the call's answer; the id.
double SteamUGC_Track(UgcAnswer kind, SteamAPICall_t call);
// The same for a download, keeping the destination as the script gave it.
double SteamUGC_TrackDownload(SteamAPICall_t call, const char* destination);
