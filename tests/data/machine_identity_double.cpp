// Linked in place of the data library's machine identity (data/machine_identity.cpp): the data
// tests' machine is whatever the test names.
#include "data/machine_identity_double.h"

#include "data/secure_map.h"

std::string g_machineIdentity = "0f3c9a2e5b7d4e6f8a1b2c3d4e5f6a7b";

std::string SecureMap_MachineIdentity() { return g_machineIdentity; }
