// The vertex batcher's entry that every change of texture, target, shader, matrix, viewport or
// scene calls first: draws the open batch, then sends the dirty render states.
#pragma once

void GraphicsFlush();
