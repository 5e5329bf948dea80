// The room_* resource builtins, added to the resource group by its composer. They change the room
// assets; a running copy already made keeps what it had.
#pragma once

// layers: the layer system (viewports and cameras in place of room_set_view).
void Room_AddResourceRows(bool layers);
