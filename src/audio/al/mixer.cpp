/*
 * Sums the playing sources of the current context into a float scratch block, converts that to the
 * device's format, then moves the sources on by the block just made. Mixer_Mix walks a Cursor, a
 * copy of the source's stored position, so the stored one stays put until Mixer_Advance repeats
 * the walk buffer by buffer. The two have to run in that order for each block, because Mixer_Mix
 * leaves effectivePitch and framesMixedThisPass on the source for Mixer_Advance. Gains are read
 * from the device's panning table, so Panning_Build must have filled it before the first block.
 */
#include "audio/al/mixer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/al/audio_device.h"
#include "audio/al/kwopenal.h"
#include "runtime/console.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Process-wide scratch of one pass: frames x device channels floats.
std::vector<float> g_scratch;

// The read cursor of one source through its current buffer and its queue.
struct Cursor {
  // Read for its looping flag and queue; its own playOffset, playFraction and queueCurrent do not
  // change while the cursor moves.
  ALSourceRecord* source;
  ALBufferRecord* buffer;
  int32_t queueIndex;  // index of `buffer` in the source's queue, -1 when not from it
  int64_t position;    // frames
  uint64_t fraction;   // 14 bits
  // In 1/16384 of a source frame per output frame: 16384 moves one frame each time, 8192 plays
  // every frame twice.
  uint64_t step;
  // Kept along with deviceFrequency so that Normalise can work out a new step when the next buffer
  // has another rate.
  float pitch;
  int32_t deviceFrequency;
  bool newLayout;  // the cursor moved into a queued buffer of another format: another routine goes on
};

// Moves the index to the next queue entry and returns that buffer. From the last entry, or from
// -1, the index becomes -1 and the result is null: in a queue of three, 1 leads to 2, and 2 leads
// to -1.
ALBufferRecord* Successor(const ALSourceRecord* s, int32_t* queueIndex) {
  if (*queueIndex < 0 || *queueIndex + 1 >= static_cast<int32_t>(s->queue.size())) {
    *queueIndex = -1;
    return nullptr;
  }
  *queueIndex += 1;
  return s->queue[static_cast<size_t>(*queueIndex)];
}

// Brings the position back inside the buffer: a looping source wraps, another moves on through its
// queue. False when there is nothing more to play in this block, or when the next buffer's layout
// differs from the routine's (newLayout is then set and the cursor is in that buffer).
bool Normalise(Cursor* c) {
  // A loop, since one large step can pass over several short buffers.
  while (c->position >= c->buffer->frameCount) {
    ALBufferRecord* b = c->buffer;
    if (c->source->looping) {
      const int64_t span = b->frameCount - b->startOffset;
      if (span <= 0) return false;
      // The overshoot is kept so that a loop does not drift: with 100 frames, a startOffset of 40
      // and position 130, the span is 60 and the position becomes 40 + 30 = 70. The remainder
      // covers a step longer than the whole span.
      c->position = b->startOffset + (c->position - b->frameCount) % span;
      return true;
    }
    ALBufferRecord* next = Successor(c->source, &c->queueIndex);
    if (next == nullptr || next->frameCount <= 0) return false;
    // Frames past the old end count from the new buffer's start, and `fraction` carries over
    // unchanged, so the seam neither skips nor repeats time.
    c->position = next->startOffset + (c->position - b->frameCount);
    c->buffer = next;
    c->step = Mixer_Step(next->frequency, c->pitch, c->deviceFrequency);
    // The position may already lie past the new buffer's end here; the routine that takes over
    // calls Normalise again before it reads a sample.
    if (next->format != b->format) {
      c->newLayout = true;
      return false;
    }
  }
  return true;
}

template <int SB>
inline float ReadSample(const uint8_t* p) {
  if constexpr (SB == 1) {
    // Unsigned bytes have their silence at 128: 0 gives -1.0 and 255 gives about 0.992.
    return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
  } else if constexpr (SB == 2) {
    int16_t v;
    // memcpy because a byte pointer into the data need not be aligned for the sample type.
    __builtin_memcpy(&v, p, 2);
    return static_cast<float>(v) / 32768.0f;
  } else {
    float v;
    __builtin_memcpy(&v, p, 4);
    return v;
  }
}

// One routine per device channel count x sample bytes x source channels; the frames it mixed.
template <int DC, int SB, int SC>
int32_t MixRoutine(Cursor& c, const float* gains, float* out, int32_t frames) {
  // The routine adds to `out`, so the block must be zeroed once before the first source. This
  // check moves a cursor that starts at or past its buffer's end before anything is read.
  if (!Normalise(&c)) return 0;
  const uint8_t* data = c.buffer->data.data();
  for (int32_t f = 0; f < frames; ++f) {
    // The frame at the whole position is taken as it is, without interpolation; the fraction
    // decides only when the position moves.
    const uint8_t* frame = data + static_cast<size_t>(c.position) * (SB * SC);
    float* o = out + static_cast<size_t>(f) * DC;
    if constexpr (SC == 1) {
      const float s = ReadSample<SB>(frame);
      for (int k = 0; k < DC; ++k) o[k] += s * gains[k];
    } else {
      const float l = ReadSample<SB>(frame);
      const float r = ReadSample<SB>(frame + SB);
      if constexpr (DC == 1) {
        o[0] += (l + r) * gains[0];
      } else {
        o[0] += l * gains[0];
        o[1] += r * gains[1];
        if constexpr (DC == 4) {
          o[2] += l * gains[2];
          o[3] += r * gains[3];
        } else if constexpr (DC >= 6) {
          // Channels 2 and 3 take the average of left and right, while the later pairs repeat left
          // and right.
          const float m = (l + r) * 0.5f;
          o[2] += m * gains[2];
          o[3] += m * gains[3];
          o[4] += l * gains[4];
          o[5] += r * gains[5];
          if constexpr (DC == 8) {
            o[6] += l * gains[6];
            o[7] += r * gains[7];
          }
        }
      }
    }
    // With a step of 24576 (1.5 frames) and fraction 0, the first pass moves one frame and keeps
    // 8192; the second reaches 32768, moves two and keeps 0. Three source frames thus go into two
    // output frames.
    c.fraction += c.step;
    c.position += static_cast<int64_t>(c.fraction >> 14);
    c.fraction &= 0x3FFF;
    if (c.position >= c.buffer->frameCount) {
      // The current frame is already in `out`, so it counts. After a short count Mixer_Mix looks
      // at newLayout to tell a format change from the end of the source.
      if (!Normalise(&c)) return f + 1;
      // Normalise may have moved to another buffer, so the old data pointer no longer fits the
      // position.
      data = c.buffer->data.data();
    }
  }
  return frames;
}

using MixFn = int32_t (*)(Cursor&, const float*, float*, int32_t);

// Rows stand for 1, 2 and 4 bytes a sample, columns for mono and stereo sources; bytesIndex in
// Mixer_Mix relies on this order.
template <int DC>
constexpr MixFn kByDevice[3][2] = {
    {&MixRoutine<DC, 1, 1>, &MixRoutine<DC, 1, 2>},
    {&MixRoutine<DC, 2, 1>, &MixRoutine<DC, 2, 2>},
    {&MixRoutine<DC, 4, 1>, &MixRoutine<DC, 4, 2>},
};

// Null for a channel count that has no routine, such as 3, so the caller has to test the result.
const MixFn (*RoutineTable(int32_t deviceChannels))[2] {
  switch (deviceChannels) {
    case 1: return kByDevice<1>;
    case 2: return kByDevice<2>;
    case 4: return kByDevice<4>;
    case 6: return kByDevice<6>;
    case 8: return kByDevice<8>;
    default: return nullptr;
  }
}

float Length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Normalise3(float* v) {
  const float len = Length(v);
  // A zero vector stays zero instead of becoming NaN; a source right at the listener depends on
  // this and is then spread evenly.
  if (len > 0.0f) {
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
  }
}

// Blends the table's direction with an even spread. At distance 1 only the table counts; at 0 each
// of two speakers gets 1/sqrt(2) = 0.707, which keeps the summed power at 1. Callers pass x and z
// with a length of at most 1, otherwise `ambient` would turn negative.
void PanGains(const ALCdevice_struct* d, ALSourceRecord* s, float x, float z, float gain) {
  const int32_t pos = Panning_Position(x, z);
  const float dist = std::sqrt(x * x + z * z);
  const float ambient = (1.0f - dist) / std::sqrt(static_cast<float>(d->speakerCount));
  // Clears the whole array, so routines with more channels than there are speakers read zeros for
  // the rest.
  std::fill(std::begin(s->speakerGains), std::end(s->speakerGains), 0.0f);
  for (int32_t i = 0; i < d->speakerCount && i < 9; ++i) {
    s->speakerGains[i] = (d->panningLut[pos][d->speakerChannels[i]] * dist + ambient) * gain;
  }
}

// For stereo buffers: the position gives a direction only, with no distance, cone or Doppler. The
// minimum gain is applied last and wins if it exceeds the maximum. Height shortens the horizontal
// part of the unit vector, which moves the sound toward the even spread.
void SourceGainsFlat(const ALCcontext* c, const ALCdevice_struct* d, ALSourceRecord* s) {
  s->effectivePitch = s->pitch;
  const float g = c->listenerGain * std::max(s->minGain, std::min(s->gain, s->maxGain));
  float dir[3] = {s->position[0], s->position[1], s->position[2]};
  Normalise3(dir);
  PanGains(d, s, dir[0], dir[2], g);
}

// Gain for distance r. With ref 100, max 300, roll 1 and r 200, the inverse model gives 100/200,
// the linear one 1 - 100/200 and the exponent one 2 to the power -1: 0.5 in all three. The guards
// return 1 where a formula would divide by zero or leave its domain.
float Attenuation(int32_t model, float r, float ref, float max, float roll) {
  auto inverse = [&](float dist) {
    const float den = (dist - ref) * roll + ref;
    return ref > 0.0f && den > 0.0f ? ref / den : 1.0f;
  };
  auto linear = [&](float dist) {
    if (max == ref) return 1.0f;
    return 1.0f - (std::min(dist, max) - ref) * roll / (max - ref);
  };
  auto exponent = [&](float dist) {
    return dist > 0.0f && ref > 0.0f ? std::pow(dist / ref, -roll) : 1.0f;
  };
  // Distances nearer than ref count as ref, so the clamped models do not amplify a close source.
  auto clamp = [&](float dist) { return std::min(std::max(dist, ref), max); };
  switch (model) {
    case AL_INVERSE_DISTANCE: return inverse(r);
    case AL_INVERSE_DISTANCE_CLAMPED: return max < ref ? 1.0f : inverse(clamp(r));
    case AL_LINEAR_DISTANCE: return linear(r);
    case AL_LINEAR_DISTANCE_CLAMPED: return max < ref ? 1.0f : linear(clamp(r));
    case AL_EXPONENT_DISTANCE: return exponent(r);
    case AL_EXPONENT_DISTANCE_CLAMPED: return max < ref ? 1.0f : exponent(clamp(r));
    default: return 1.0f;
  }
}

void SourceGains3D(const ALCcontext* c, const ALCdevice_struct* d, ALSourceRecord* s) {
  const float D = s->dopplerFactor * c->dopplerFactor;
  float pos[3] = {s->position[0], s->position[1], s->position[2]};
  float dir[3] = {s->direction[0], s->direction[1], s->direction[2]};
  float vel[3] = {s->velocity[0], s->velocity[1], s->velocity[2]};
  float lvel[3] = {0.0f, 0.0f, 0.0f};
  // A relative source is already given in the listener's axes, so it skips the transform, and the
  // listener's velocity counts as zero for it.
  if (!s->sourceRelative) {
    float N[3] = {c->listenerAt[0], c->listenerAt[1], c->listenerAt[2]};
    float V[3] = {c->listenerUp[0], c->listenerUp[1], c->listenerUp[2]};
    Normalise3(N);
    Normalise3(V);
    // The cross product of forward and up points right: (0,0,-1) and (0,1,0) give (1,0,0). With
    // minusN as the third axis, z grows toward the back, as Panning_Position expects.
    float U[3] = {N[1] * V[2] - N[2] * V[1], N[2] * V[0] - N[0] * V[2], N[0] * V[1] - N[1] * V[0]};
    Normalise3(U);
    const float minusN[3] = {-N[0], -N[1], -N[2]};
    // Only the position is moved to the listener's origin; direction and velocity have no origin
    // and are just rotated.
    for (int k = 0; k < 3; ++k) pos[k] -= c->listenerPosition[k];
    auto express = [&](float* v) {
      // All three products are taken before v is overwritten, since each needs the old components.
      const float a = Dot(v, U), b = Dot(v, V), e = Dot(v, minusN);
      v[0] = a;
      v[1] = b;
      v[2] = e;
    };
    express(pos);
    express(dir);
    express(vel);
    lvel[0] = c->listenerVelocity[0];
    lvel[1] = c->listenerVelocity[1];
    lvel[2] = c->listenerVelocity[2];
    express(lvel);
  }
  const float r = Length(pos);
  float L[3] = {-pos[0], -pos[1], -pos[2]};
  Normalise3(L);
  Normalise3(dir);

  const float A = Attenuation(c->distanceModel, r, s->referenceDistance, s->maxDistance, s->rolloffFactor);

  // Rounding can push the product of two unit vectors just past 1, where acos would give NaN.
  float dot = std::max(-1.0f, std::min(1.0f, Dot(dir, L)));
  const float angle = std::acos(dot) * 180.0f / kPi;
  float K = 1.0f;
  const float inner = s->coneInnerAngle, outer = s->coneOuterAngle;
  if (angle >= inner && angle <= outer) {
    // Fades linearly between the cones: inner 30, outer 90, outer gain 0.2 and angle 60 give 1 -
    // 0.8 * 30/60 = 0.6. Equal angles would divide by zero and get 1.
    K = outer > inner ? 1.0f + (s->coneOuterGain - 1.0f) * (angle - inner) / (outer - inner) : 1.0f;
  } else if (angle > outer) {
    K = s->coneOuterGain;
  }
  // The source's limits apply before the listener's gain, so the final gain may lie outside them.
  const float G = std::min(K * A * s->gain, s->maxGain);
  const float gain = c->listenerGain * std::max(G, s->minGain);

  if (D == 0.0f) {
    s->effectivePitch = s->pitch;
  } else {
    const float S = c->speedOfSound * c->dopplerVelocity;
    const float M = S / D;
    float vs = Dot(vel, L), vl = Dot(lvel, L);
    // Keeps both speeds short of M, where S - D * v reaches zero. L points from the source to the
    // listener, so a positive vs approaches and raises the pitch: S 340, D 1 and vs 34 give
    // 340/306 = 1.11.
    auto limit = [&](float v) { return v >= M ? M - 1.0f : (v <= -M ? 1.0f - M : v); };
    vs = limit(vs);
    vl = limit(vl);
    const float den = S - D * vs;
    s->effectivePitch = den != 0.0f ? s->pitch * (S - D * vl) / den : s->pitch;
    // The negated comparison also catches NaN; an unusable result falls back to the plain pitch.
    if (!(s->effectivePitch > 0.0f) || !std::isfinite(s->effectivePitch)) s->effectivePitch = s->pitch;
  }

  // Inside the reference distance the vector stays shorter than 1, so panning softens as the
  // source comes close: 50 to the right with a reference of 100 gives x = 0.5, half table and half
  // even spread.
  const float scale = r > s->referenceDistance ? r : s->referenceDistance;
  float x = pos[0], z = pos[2];
  if (scale > 0.0f) {
    x /= scale;
    z /= scale;
  }
  PanGains(d, s, x, z, gain);
}

// The pitch the position follows: what the routines stepped through (the Doppler-shifted pitch on
// 1- and 2-channel devices), so the stored position matches what was heard.
float StepPitch(const ALCdevice_struct* d, const ALSourceRecord* s) {
  return Format_Channels(d->format) <= 2 ? s->effectivePitch : s->pitch;
}

}  // namespace

// Example: 22050 Hz at pitch 1 on a 44100 Hz device gives 0.5 * 16384 = 8192. A result of 0 means
// the position stands still, and Mixer_Advance tests for it before dividing by the step.
uint32_t Mixer_Step(int32_t frequency, float pitch, int32_t deviceFrequency) {
  if (deviceFrequency <= 0) return 0;
  const float ratio = static_cast<float>(frequency) * pitch / static_cast<float>(deviceFrequency);
  const float step = ratio * 16384.0f;
  if (!(step > 0.0f)) return 0;
  // Converting a float beyond the range of uint32_t is undefined, so it saturates first.
  if (step >= 4294967295.0f) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(step);
}

// Each quarter of the table covers a quarter turn, with 0 in front and positive angles to the
// right. Position 64 gives atan(64/64), an eighth of a turn; 256, straight behind, gives -pi.
float Panning_LutAngle(int32_t p) {
  const float f = static_cast<float>(p);
  if (p < 128) return std::atan(f / (128.0f - f));
  if (p < 256) return std::atan((f - 128.0f) / (256.0f - f)) + kPi / 2.0f;
  if (p < 384) return std::atan((f - 256.0f) / (384.0f - f)) - kPi;
  return std::atan((f - 384.0f) / (512.0f - f)) - kPi / 2.0f;
}

// The inverse of Panning_LutAngle: the share of |x| picks a place in the front right quarter, then
// the signs mirror it. (1,1) gives 64, then 256 - 64 = 192; (-1,1) goes on to 512 - 192 = 320.
int32_t Panning_Position(float x, float z) {
  const float ax = std::fabs(x), az = std::fabs(z);
  int32_t pos = 0;
  if (ax + az > 0.0f) pos = static_cast<int32_t>(128.0f * ax / (ax + az) + 0.5f);
  if (z > 0.0f) pos = 256 - pos;
  if (x < 0.0f) pos = 512 - pos;
  // A direction barely left of front rounds to 0 and mirrors to 512, one past the table, so it
  // must wrap to 0.
  return ((pos % 512) + 512) % 512;
}

void Panning_Build(ALCdevice_struct* d) {
  d->speakerCount = 2;
  std::fill(std::begin(d->speakerChannels), std::end(d->speakerChannels), 0);
  d->speakerChannels[0] = 0;  // front left
  d->speakerChannels[1] = 1;  // front right
  const float angles[2] = {-kPi / 2.0f, kPi / 2.0f};
  const int32_t n = d->speakerCount;
  for (int32_t p = 0; p < 512; ++p) {
    float* row = d->panningLut[p];
    std::fill(row, row + 9, 0.0f);
    float theta = Panning_LutAngle(p);
    bool placed = false;
    for (int32_t s = 0; s + 1 < n; ++s) {
      if (angles[s] <= theta && theta < angles[s + 1]) {
        // Maps the arc between two neighbouring speakers onto a quarter circle; cosine and sine
        // then keep the power constant. Position 0 lies midway between them, so both get 0.707.
        const float alpha = (kPi / 2.0f) * (theta - angles[s]) / (angles[s + 1] - angles[s]);
        row[d->speakerChannels[s]] = std::cos(alpha);
        row[d->speakerChannels[s + 1]] = std::sin(alpha);
        placed = true;
        break;
      }
    }
    // Whatever lies outside the pairs is on the arc behind, from the last speaker round to the
    // first. Angles below the first speaker gain a full turn so that alpha runs from 0 up: -pi
    // becomes pi and lands midway, again 0.707 each.
    if (!placed) {
      if (theta < angles[0]) theta += 2.0f * kPi;
      const float alpha = (kPi / 2.0f) * (theta - angles[n - 1]) / (2.0f * kPi + angles[0] - angles[n - 1]);
      row[d->speakerChannels[n - 1]] = std::cos(alpha);
      row[d->speakerChannels[0]] = std::sin(alpha);
    }
  }
}

void Mixer_Mix(ALCdevice_struct* d, void* out, int32_t frames) {
  ALCcontext* c = alcGetCurrentContext();
  if (c == nullptr || d == nullptr || out == nullptr || frames <= 0) return;
  ContextLock lock(c);

  std::vector<ALSourceRecord*> playing;
  playing.reserve(c->sources.size());
  for (ALSourceRecord* s : c->sources) {
    // The masks must share a bit for the source to be heard on this device. Mixer_Advance has no
    // such test and moves the others too.
    if (s->state == AL_PLAYING && s->current != nullptr && (s->listenerMask & d->listenerMask) != 0) {
      playing.push_back(s);
    }
  }

  const int32_t channels = Format_Channels(d->format);
  const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(channels);
  if (g_scratch.size() < samples) g_scratch.resize(samples);
  std::fill(g_scratch.begin(), g_scratch.begin() + static_cast<ptrdiff_t>(samples), 0.0f);

  const MixFn(*table)[2] = RoutineTable(channels);
  if (table == nullptr) {
    DebugConsole.Output("No mixing functions for %d destination channels\n", channels);
    return;
  }

  const int64_t lastMix = LastMixTime.load();
  for (ALSourceRecord* s : playing) {
    ALBufferRecord* b = s->current;
    int32_t start = 0;
    s->framesMixedThisPass = 0;
    // A source begun after the last pass enters the block late by the same time: 10000
    // microseconds at 48000 Hz skip 480 frames, and in a block of 1024 the remaining 544 are noted
    // for Mixer_Advance. An older stamp makes the delay negative and the source fills the block.
    if (s->playOffset == 0 && lastMix > 0) {
      const int64_t delay = (s->playStamp - lastMix) * static_cast<int64_t>(b->frequency) / 1000000;
      if (delay > 0 && delay < frames) {
        start = static_cast<int32_t>(delay);
        s->framesMixedThisPass = frames - start;
      }
    }
    Cursor cur{s, b, s->queueCurrent, s->playOffset, s->playFraction, 0, 1.0f, d->frequency, false};
    // A queue may change format between buffers (the links of a chained stream): each stretch of the
    // block goes through the routine of its own buffer's layout.
    for (int32_t done = start; done < frames;) {
      const ALBufferRecord* now = cur.buffer;
      // Gains are worked out again for each stretch because mono buffers are placed in space and
      // stereo ones only panned.
      if (Format_Channels(now->format) == 1) {
        SourceGains3D(c, d, s);
      } else {
        SourceGainsFlat(c, d, s);
      }
      const int32_t bytes = Format_SampleBytes(now->format);
      const int32_t srcChannels = Format_Channels(now->format);
      const int32_t bytesIndex = bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : -1;
      if (bytesIndex < 0) {
        DebugConsole.Output("no mixing function for %d source bytes\n", bytes);
        break;
      }
      if (srcChannels != 1 && srcChannels != 2) {
        DebugConsole.Output("no mixing function for %d source channels\n", srcChannels);
        break;
      }
      if (now->frameCount <= 0) break;
      // Has to follow the same rule as StepPitch, or the stored position would part from what was
      // mixed.
      cur.pitch = channels <= 2 ? s->effectivePitch : s->pitch;
      cur.step = Mixer_Step(now->frequency, cur.pitch, d->frequency);
      cur.newLayout = false;
      // A stretch can return 0 with newLayout set; the loop still ends, since each such return has
      // moved the cursor one queue entry further.
      done += table[bytesIndex][srcChannels - 1](cur, s->speakerGains, g_scratch.data() + static_cast<size_t>(done) * channels,
                                                 frames - done);
      if (!cur.newLayout) break;
    }
  }

  if (Format_SampleBytes(d->format) == 2) {
    auto* o = static_cast<int16_t*>(out);
    for (size_t i = 0; i < samples; ++i) {
      const float v = g_scratch[i] * 32768.0f;
      // Summed sources can exceed full scale: 0.75 + 0.5 gives 40960, which is held at 32767
      // rather than converted out of range.
      o[i] = v >= 32767.0f ? int16_t(32767) : v <= -32768.0f ? int16_t(-32768) : static_cast<int16_t>(v);
    }
  } else {
    std::copy(g_scratch.begin(), g_scratch.begin() + static_cast<ptrdiff_t>(samples), static_cast<float*>(out));
  }
  // The next pass measures the start delay of new sources against this time.
  LastMixTime.store(AudioDevice_Now());
}

void Mixer_Advance(ALCdevice_struct* d, int32_t frames) {
  ALCcontext* c = alcGetCurrentContext();
  if (c == nullptr || d == nullptr) return;
  ContextLock lock(c);
  for (ALSourceRecord* s : c->sources) {
    if (s->state != AL_PLAYING || s->current == nullptr) continue;
    ALBufferRecord* b = s->current;
    // Output frames still to be accounted for; a source that entered late moves only by the part
    // it filled.
    int64_t n = s->framesMixedThisPass > 0 ? s->framesMixedThisPass : frames;
    const float pitch = StepPitch(d, s);
    uint64_t fraction = s->playFraction;
    int64_t offset = s->playOffset;
    s->framesMixedThisPass = 0;
    // Buffer by buffer, each at its own step: the queued buffers may differ in rate.
    while (b != nullptr) {
      const uint64_t step = Mixer_Step(b->frequency, pitch, d->frequency);
      // 64 bits: a block at a high pitch moves the fraction past 32 bits.
      const uint64_t total = fraction + static_cast<uint64_t>(n) * step;
      const int64_t reached = offset + static_cast<int64_t>(total >> 14);
      // A zero step ends here as well, which keeps it out of the division further down.
      if (reached < b->frameCount || step == 0) {
        offset = reached;
        fraction = total & 0x3FFF;
        break;
      }
      if (s->looping) {
        const int64_t span = b->frameCount - b->startOffset;
        if (span <= 0) {
          offset = 0;
          s->state = AL_STOPPED;
          break;
        }
        offset = b->startOffset + (reached - b->frameCount) % span;
        fraction = total & 0x3FFF;
        break;
      }
      // Without a queue the source stops but keeps its current buffer, whereas a drained queue
      // leaves it null.
      if (s->queue.empty()) {
        offset = 0;
        s->state = AL_STOPPED;
        break;
      }
      // The output frames that reach this buffer's end; what they step past it is carried on.
      const int64_t left = (b->frameCount - offset) * 16384 - static_cast<int64_t>(fraction);
      // Rounded up, as the last output frame may step over the end. With 10 frames left and a step
      // of 24576, 163840/24576 gives 7 output frames, which overshoot by 8192, half a frame. An
      // offset already past the end spends none.
      const int64_t spent = left <= 0 ? 0 : std::min<int64_t>(n, (left + static_cast<int64_t>(step) - 1) / static_cast<int64_t>(step));
      const int64_t past = static_cast<int64_t>(fraction) + spent * static_cast<int64_t>(step) - (b->frameCount - offset) * 16384;
      n -= spent;
      b = Successor(s, &s->queueCurrent);
      // Counts the last buffer of a queue too, before the source is stopped.
      s->buffersProcessed += 1;
      s->current = b;
      if (b == nullptr) {
        offset = 0;
        fraction = 0;
        s->state = AL_STOPPED;
        break;
      }
      offset = b->startOffset + past / 16384;
      fraction = static_cast<uint64_t>(past % 16384);
    }
    s->playFraction = static_cast<uint32_t>(fraction & 0x3FFF);
    s->playOffset = static_cast<int32_t>(std::min<int64_t>(offset, 2147483647));
  }
}

void Mixer_FreeScratch() {
  // Swapping with an empty vector releases the memory, which clear() would keep; the next
  // Mixer_Mix allocates it again.
  std::vector<float>().swap(g_scratch);
}
