/*
 * Offers the networking builtins to the runner as one group of a subsystem record.
 */
#include "sockets/sockets_install.h"

#include "sockets/socket_table.h"

namespace {

constexpr BuiltinGroupRow kBuiltins[] = {{kRZLNetworking, &Network_RegisterFunctions}};

}  // namespace

const SubsystemRecord kSocketsSubsystem = {
    .name = "sockets",
    .builtins = kBuiltins,
};
