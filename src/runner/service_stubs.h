// Builtins of services this platform lacks (achievement networks, cloud saves, advertising, social
// networks, analytics, phone and tablet tiles, local notifications, game consoles): registered so
// that games calling them run, each answering a fixed value.
#pragma once
#include <cstdint>

struct HTTP_REQ_CONTEXT;

// The achievement, cloud, advertising, store, social, analytics, phone-tile and console rows (with
// the platform builtins).
void ServiceStubs_RegisterFunctions();
// The tablet rows (after the platform builtins) and the local-notification rows (last of the
// shader group, after a start-up line).
void ServiceStubs_RegisterWin8Functions();
void ServiceStubs_RegisterPushFunctions();

// How a cloud service turns a finished request (id, status, data, length) into its asynchronous
// event: a ds_map of "id", "errorString", "resultString", "status" and "description"; answers 67.
int32_t Cloud_BuildResultMap(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapId);
