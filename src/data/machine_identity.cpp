// Alone in its file: a test program links a machine of its own in place of this one.
#include "data/secure_map.h"
#include "platform/system_info.h"

std::string SecureMap_MachineIdentity() {
  const std::string id = Platform_ReadMachineId();
  return id.empty() ? "NOT SUPPORTED" : id;
}
