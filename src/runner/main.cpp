#include <cstddef>
#include <cstdint>

#include "platform/stop_signal.h"
#include "runner/startup.h"
#include "runtime/compiled_game.h"

// The archive the build assembles into the program (tools/carried_archive.S.in).
extern "C" uint8_t lumenar_carried_archive[];
extern "C" uint8_t lumenar_carried_archive_end[];

namespace {

// The game's compiled code fills the link; the archive it runs is the one the program carries.
void FillCarriedArchive(CompiledGameLink* link) {
  CompiledGameLink_Fill(link);
  link->archive = lumenar_carried_archive;
  link->archiveSize = static_cast<size_t>(lumenar_carried_archive_end - lumenar_carried_archive);
}

// The stop signals' handlers go in before anything else of the program runs: every constructor of
// the program and its libraries (under the sanitizers seconds on a busy machine) would otherwise meet
// a SIGTERM with the default action, or lose a SIGINT inherited as ignored.
void StopSignalsFirst(int, char**, char**) { StopSignal_InstallEarly(); }
__attribute__((section(".preinit_array"), used)) void (*const kStopSignalsFirst)(int, char**, char**) = &StopSignalsFirst;

}  // namespace

int main(int argc, char** argv) { return Runner_Main(argc, argv, &FillCarriedArchive); }
