// The machine the data tests run on, as the secure maps see it (machine_identity_double.cpp).
#pragma once
#include <string>

extern std::string g_machineIdentity;
