// The cached geometry of one model drawn with one texture: what the primitive builder submits while
// the recording is active, with strips and fans turned into plain lists, so a recording holds at
// most three lists (triangles, lines, points). Each list goes into a device vertex buffer on its
// first draw; later draws bind those buffers and issue one draw call per list, past the batcher.
#pragma once
#include <cstdint>
#include <vector>

#include "gfx/vertex.h"

struct DeviceTexture;

enum RecordingListIndex : int32_t { kRecordTriangles = 0, kRecordLines = 1, kRecordPoints = 2, kRecordListCount = 3 };

struct RecordingList {
  std::vector<NormalTexturedVertex> vertices;  // size is the count in use
  uint32_t buffer = 0;                         // device vertex buffer, 0 while none
  bool bufferFailed = false;  // the device could not make it: the list is skipped until rebuilt
};

struct GraphicsRecording {
  uint32_t drawColour = 0;  // the colour the draw-colour vertices carry (bit 0 clear); 0 when none took it
  int64_t textureKey = -1;  // the texture value the model was drawn with
  DeviceTexture* texture = nullptr;
  RecordingList lists[kRecordListCount];
};

// Appends a submitted primitive by kind: points (1 and any kind outside 2..6), lines (2, and a line
// strip as pairs) or triangles (4, and strips and fans as triangles of the same winding).
void GraphicsRecording_Add(GraphicsRecording* r, int32_t kind, int32_t n, const NormalTexturedVertex* v);
// Vertices that carry the recorded draw colour take the new one (bit 0 cleared); the device buffers
// are made again on the next draw. Vertices with their own colour keep it.
void GraphicsRecording_Recolour(GraphicsRecording* r, uint32_t colour);
void GraphicsRecording_ReleaseBuffers(GraphicsRecording* r);
void GraphicsRecording_Free(GraphicsRecording* r);
// Draws the lists offset by (x, y, z) in the model's own space; the world matrix, the texture repeat
// setting and the batcher are as before afterwards.
void GraphicsRecording_Draw(GraphicsRecording* r, float x, float y, float z);
