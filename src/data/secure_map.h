// Maps saved to a file or a buffer in a form only the machine that wrote it reads back: a tag of 80
// hexadecimal digits derived from the machine's identity, then the base64 form of the map's JSON
// text with its terminating zero byte.
#pragma once
#include <cstdint>
#include <string>

// The machine identity: the first line of /etc/machine-id, "NOT SUPPORTED" when it cannot be read.
// It sits in a file of its own, so a test program can link another machine in place of it.
std::string SecureMap_MachineIdentity();

constexpr int32_t kMachineTagLength = 80;
// The tag of this machine: 80 lowercase hexadecimal digits and a terminator.
void DsMap_MachineTag(char out[kMachineTagLength + 1]);
// Whether the first 80 characters of the text are this machine's tag.
bool DsMap_CheckMachineTag(const char* text);

// The secure text of a map (a map id naming no map gives the text of "{ }").
std::string SecureMap_Encode(int32_t mapId);
// A new map id from a secure text of the given length; -1 for a foreign or damaged tag, bad base64
// or text that is not JSON.
int32_t SecureMap_Decode(const char* text, int64_t length);

// ds_map_secure_save, ds_map_secure_save_buffer, ds_map_secure_load, ds_map_secure_load_buffer.
void SecureMap_RegisterFunctions();
