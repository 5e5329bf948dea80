#include "gfx/batch.h"

#include "gfx/gpu_state.h"

void GraphicsFlush() {
  // Sent even when no batch is open.
  GPUState::Flush();
}
