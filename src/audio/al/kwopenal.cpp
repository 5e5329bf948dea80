/*
 * Keeps the records that the mixer turns into sound: calls look up sources and buffers by id in
 * the current context, then change their fields or leave an error code. No sound is made here; the
 * mixer works from the same records under the same lock. Samples enter through alBufferData, and a
 * source reaches them either as a single buffer set by alSourcei or through its queue. A context
 * has to be created and then made current before source, buffer and listener calls have an effect.
 * The code of a refused call waits in the context until alGetError hands it out.
 */
#include "audio/al/kwopenal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

std::atomic<int64_t> FrameTimeStamp{0};
std::atomic<int64_t> LastMixTime{0};
// Kept outside the contexts so that alGetError can report it even when no context is current.
std::atomic<int32_t> PendingDeviceError{0};

namespace {

// Atomic because the lock lives inside the context: the pointer has to be read before there is
// anything to lock.
std::atomic<ALCcontext*> g_current{nullptr};

// Returns the channel count and stores the bytes per sample in *bytes. An unknown format gives 0
// for both, so *bytes is set on every path and Format_SampleBytes never returns an uninitialised
// value.
int32_t FormatIndexChannels(int32_t format, int32_t* bytes) {
  struct Row {
    int32_t format, channels, bytes;
  };
  static constexpr Row kRows[] = {
      {AL_FORMAT_MONO8, 1, 1},          {AL_FORMAT_MONO16, 1, 2},         {AL_FORMAT_STEREO8, 2, 1},
      {AL_FORMAT_STEREO16, 2, 2},       {AL_FORMAT_QUAD8, 4, 1},          {AL_FORMAT_QUAD16, 4, 2},
      {AL_FORMAT_QUAD32, 4, 4},         {AL_FORMAT_51CHN8, 6, 1},         {AL_FORMAT_51CHN16, 6, 2},
      {AL_FORMAT_51CHN32, 6, 4},        {AL_FORMAT_61CHN8, 7, 1},         {AL_FORMAT_61CHN16, 7, 2},
      {AL_FORMAT_61CHN32, 7, 4},        {AL_FORMAT_71CHN8, 8, 1},         {AL_FORMAT_71CHN16, 8, 2},
      {AL_FORMAT_71CHN32, 8, 4},        {AL_FORMAT_QUAD8_LOKI, 4, 1},     {AL_FORMAT_QUAD16_LOKI, 4, 2},
      {AL_FORMAT_MONO_FLOAT32, 1, 4},   {AL_FORMAT_STEREO_FLOAT32, 2, 4}, {AL_FORMAT_MONO_DOUBLE_EXT, 1, 8},
      {AL_FORMAT_STEREO_DOUBLE_EXT, 2, 8},
  };
  for (const Row& r : kRows) {
    if (r.format == format) {
      *bytes = r.bytes;
      return r.channels;
    }
  }
  *bytes = 0;
  return 0;
}

// Searches only the active list. A deleted source waits in freeSources and is not found, so its id
// stops working until alGenSources brings the record back.
ALSourceRecord* FindSource(ALCcontext* c, uint32_t id) {
  for (ALSourceRecord* s : c->sources) {
    if (static_cast<uint32_t>(s->id) == id) return s;
  }
  return nullptr;
}

ALBufferRecord* FindBuffer(ALCcontext* c, uint32_t id) {
  // Id 0 means "no buffer"; ids are handed out from 1, so it never names a record.
  if (id == 0) return nullptr;
  for (ALBufferRecord* b : c->buffers) {
    if (static_cast<uint32_t>(b->id) == id) return b;
  }
  return nullptr;
}

// Overwrites a code that has not been read yet. The context must not be null, so callers test it
// first.
void Refuse(ALCcontext* c, int32_t code) { c->lastError = code; }

// The entry points' common frame: the current context, locked for the whole call.
struct Entry {
  // Must stay declared before lock: members are initialised in declaration order, and lock is
  // built from c. The pointer is loaded once, so a call stays with one context even if another is
  // made current meanwhile. With a null context nothing is locked, and each entry point has to
  // test c itself.
  ALCcontext* c;
  ContextLock lock;
  Entry() : c(g_current.load()), lock(c) {}
};

bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }  // false for NaN

}  // namespace

int32_t Format_Channels(int32_t format) {
  int32_t bytes;
  return FormatIndexChannels(format, &bytes);
}

int32_t Format_SampleBytes(int32_t format) {
  int32_t bytes;
  FormatIndexChannels(format, &bytes);
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// Sources

void alGenSources(int32_t count, uint32_t* ids) {
  ALCcontext* c = g_current.load();
  if (c == nullptr || ids == nullptr) return;
  ContextLock lock(c);
  // Deleted records are reused before new ones are made, the most recently deleted first. Because
  // such a record keeps its settings, a caller that needs defaults has to set them again.
  for (int32_t i = 0; i < count; ++i) {
    ALSourceRecord* s;
    if (!c->freeSources.empty()) {
      // A record back from the free list keeps its id and every setting.
      s = c->freeSources.back();
      c->freeSources.pop_back();
    } else {
      s = new ALSourceRecord;
      s->id = c->nextSourceId++;
    }
    c->sources.push_back(s);
    ids[i] = static_cast<uint32_t>(s->id);
  }
}

void alDeleteSources(int32_t count, const uint32_t* ids) {
  Entry e;
  if (e.c == nullptr || ids == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    auto& list = e.c->sources;
    auto it = std::find_if(list.begin(), list.end(), [&](ALSourceRecord* s) { return uint32_t(s->id) == ids[i]; });
    // An unknown id is skipped. This also covers an id given twice: the second time it is no
    // longer in the list, so the record cannot enter freeSources twice and later be handed out as
    // two sources.
    if (it == list.end()) continue;
    ALSourceRecord* s = *it;
    // Erasing in place keeps the remaining sources in creation order.
    list.erase(it);
    e.c->freeSources.push_back(s);
  }
}

// Starts, resumes or restarts a source. The listener mask is copied from the context at this
// moment, so a later change of the context's mask reaches the source only at its next play.
void alSourcePlay(uint32_t id) {
  Entry e;
  if (e.c == nullptr) return;
  ALSourceRecord* s = FindSource(e.c, id);
  if (s == nullptr) return;
  // Read before the state is overwritten, as it decides where play begins. A source paused at
  // frame 5000 goes on from 5000 with its fraction kept. A stopped source given AL_SAMPLE_OFFSET
  // 1000 starts at 1000. A source already playing, with no offset pending, goes back to 0.
  const bool resume = s->state == AL_PAUSED;
  s->state = AL_PLAYING;
  s->listenerMask = e.c->listenerMask;
  s->playStamp = FrameTimeStamp.load();
  s->framesMixedThisPass = 0;
  // The plain pitch stands in until the mixer's next pass writes the value with the Doppler shift.
  s->effectivePitch = s->pitch;
  if (!resume) {
    // An offset set before the play is where it starts; otherwise the buffer starts again.
    if (!s->offsetSet) s->playOffset = 0;
    s->playFraction = 0;
  }
  // The pending offset is used up by this play; the next one starts at 0 unless an offset is set
  // again.
  s->offsetSet = 0;
}

void alSourcePause(uint32_t id) {
  Entry e;
  if (e.c == nullptr) return;
  if (ALSourceRecord* s = FindSource(e.c, id)) s->state = AL_PAUSED;
}

void alSourceStop(uint32_t id) {
  Entry e;
  if (e.c == nullptr) return;
  ALSourceRecord* s = FindSource(e.c, id);
  if (s == nullptr) return;
  s->state = AL_STOPPED;
  // Counting the whole queue as processed lets alSourceUnqueueBuffers take back all of it,
  // including buffers that were never reached.
  s->buffersProcessed = s->buffersQueued;
}

void alSourcei(uint32_t id, int32_t parameter, int32_t value) {
  Entry e;
  if (e.c == nullptr) return;
  ALSourceRecord* s = FindSource(e.c, id);
  if (s == nullptr) return;
  switch (parameter) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
      if (value != 0 && value != 1) return Refuse(e.c, AL_INVALID_VALUE);
      (parameter == AL_LOOPING ? s->looping : s->sourceRelative) = static_cast<uint8_t>(value);
      return;
    case AL_BUFFER: {
      // The buffer can be changed only before the first play or after a stop. A paused source
      // still holds its place in the old buffer, so it is refused too.
      if (s->state != AL_INITIAL && s->state != AL_STOPPED) return Refuse(e.c, AL_INVALID_VALUE);
      // An id that matches no buffer gives null, just like 0, and so detaches the current buffer
      // without an error.
      ALBufferRecord* b = FindBuffer(e.c, static_cast<uint32_t>(value));
      s->current = b;
      // -1 records that the current buffer did not come from the queue, which
      // alSourceUnqueueBuffers relies on when it removes entries.
      s->queueCurrent = -1;
      s->offsetSet = 0;
      if (b != nullptr) {
        s->playOffset = b->startOffset;
      } else {
        s->playOffset = 0;
        s->buffersProcessed = 0;
      }
      return;
    }
    default:
      return Refuse(e.c, AL_INVALID_ENUM);
  }
}

void alSourcef(uint32_t id, int32_t parameter, float value) {
  Entry e;
  if (e.c == nullptr) return;
  ALSourceRecord* s = FindSource(e.c, id);
  if (s == nullptr) return;
  // The largest finite float, so a range that ends here still refuses infinity.
  constexpr float kInf = 3.4028235e38f;
  // Stores the value only when it is in range; otherwise the field keeps its old value and the
  // call leaves AL_INVALID_VALUE.
  auto set = [&](float* field, float lo, float hi) {
    if (!InRange(value, lo, hi)) return Refuse(e.c, AL_INVALID_VALUE);
    *field = value;
  };
  switch (parameter) {
    case AL_CONE_INNER_ANGLE: return set(&s->coneInnerAngle, 0.0f, 360.0f);
    case AL_CONE_OUTER_ANGLE: return set(&s->coneOuterAngle, 0.0f, 360.0f);
    case AL_PITCH:
      if (!InRange(value, 0.0f, kInf)) return Refuse(e.c, AL_INVALID_VALUE);
      // Zero is accepted but stored as 0.001, so a pitch set here is always above zero.
      s->pitch = value < 0.001f ? 0.001f : value;
      return;
    case AL_GAIN: return set(&s->gain, 0.0f, kInf);
    case AL_MIN_GAIN: return set(&s->minGain, 0.0f, 1.0f);
    case AL_MAX_GAIN: return set(&s->maxGain, 0.0f, 1.0f);
    case AL_REFERENCE_DISTANCE: return set(&s->referenceDistance, 0.0f, kInf);
    case AL_ROLLOFF_FACTOR: return set(&s->rolloffFactor, 0.0f, kInf);
    case AL_CONE_OUTER_GAIN: return set(&s->coneOuterGain, 0.0f, 1.0f);
    case AL_MAX_DISTANCE: return set(&s->maxDistance, 0.0f, kInf);
    case AL_DOPPLER_FACTOR: return set(&s->dopplerFactor, 0.0f, 1.0f);
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
    case AL_BYTE_OFFSET: {
      if (!InRange(value, 0.0f, kInf)) return Refuse(e.c, AL_INVALID_VALUE);
      // A byte offset is checked for range but moves nothing; both getters answer 0 for it.
      if (parameter == AL_BYTE_OFFSET) return;
      // Computed in double because a float cannot hold every whole number above 16777216, and long
      // buffers could lose their exact frame.
      double frames = value;
      if (parameter == AL_SEC_OFFSET) {
        // Seconds need a buffer to count frames in.
        if (s->current == nullptr) return;
        frames = static_cast<double>(value) * s->current->frequency;
      }
      // Keeps the offset inside the buffer. For example, 0.5 seconds at 44100 Hz is frame 22050;
      // in a buffer of exactly 22050 frames it becomes 22049, the last one. A buffer without data
      // has 0 frames, which gives -1 here and is raised to 0 below.
      if (s->current != nullptr && frames >= s->current->frameCount) frames = s->current->frameCount - 1;
      // Matters when there is no current buffer to limit a sample offset: converting a double
      // beyond the int32_t range would be undefined.
      if (frames > 2147483647.0) frames = 2147483647.0;
      s->playOffset = static_cast<int32_t>(frames < 0 ? 0 : frames);
      // Only an idle source needs the flag. While playing or paused, the new playOffset takes
      // effect directly, because neither mixing on nor resuming resets it.
      s->offsetSet = s->state != AL_PLAYING && s->state != AL_PAUSED;
      return;
    }
    default:
      return Refuse(e.c, AL_INVALID_ENUM);
  }
}

void alSource3f(uint32_t id, int32_t parameter, float x, float y, float z) {
  Entry e;
  if (e.c == nullptr) return;
  ALSourceRecord* s = FindSource(e.c, id);
  if (s == nullptr) return;
  float* target = nullptr;
  switch (parameter) {
    case AL_POSITION: target = s->position; break;
    case AL_DIRECTION: target = s->direction; break;
    case AL_VELOCITY: target = s->velocity; break;
    default: return Refuse(e.c, AL_INVALID_ENUM);
  }
  // Never null here, since an unknown parameter has already returned.
  target[0] = x;
  target[1] = y;
  target[2] = z;
}

namespace {

// Outside these two states the getters report offset 0, so an offset set on a stopped source
// cannot be read back until it plays.
bool TimeOffsetsLive(const ALSourceRecord* s) { return s->state == AL_PLAYING || s->state == AL_PAUSED; }

// Drops the fraction and saturates out of range, where a plain cast would be undefined: 2.7 gives
// 2, the default maxDistance of about 3.4e38 gives 2147483647, and NaN gives 0.
int32_t TruncFloat(float v) {
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return v > 0 ? 2147483647 : (v < 0 ? INT32_MIN : 0);
  return static_cast<int32_t>(v);
}

}  // namespace

// Unlike the setters, which ignore an unknown source id, the getters report AL_INVALID_NAME. A
// refused call leaves *out untouched.
void alGetSourcei(uint32_t id, int32_t parameter, int32_t* out) {
  Entry e;
  if (e.c == nullptr) return;
  if (out == nullptr) return Refuse(e.c, AL_INVALID_VALUE);
  ALSourceRecord* s = FindSource(e.c, id);
  if (s == nullptr) return Refuse(e.c, AL_INVALID_NAME);
  switch (parameter) {
    case AL_SOURCE_RELATIVE: *out = s->sourceRelative; return;
    case AL_LOOPING: *out = s->looping; return;
    case AL_CONE_INNER_ANGLE: *out = TruncFloat(s->coneInnerAngle); return;
    case AL_CONE_OUTER_ANGLE: *out = TruncFloat(s->coneOuterAngle); return;
    case AL_REFERENCE_DISTANCE: *out = TruncFloat(s->referenceDistance); return;
    case AL_ROLLOFF_FACTOR: *out = TruncFloat(s->rolloffFactor); return;
    case AL_MAX_DISTANCE: *out = TruncFloat(s->maxDistance); return;
    case AL_DOPPLER_FACTOR: *out = TruncFloat(s->dopplerFactor); return;
    case AL_BUFFER: *out = s->current != nullptr ? 1 : 0; return;
    case AL_SOURCE_STATE: *out = s->state; return;
    case AL_BUFFERS_QUEUED: *out = s->buffersQueued; return;
    case AL_BUFFERS_PROCESSED: *out = s->buffersProcessed; return;
    // Whole seconds only: frame 66150 at 44100 Hz reads as 1, where alGetSourcef answers 1.5. The
    // frequency test avoids dividing by zero for a buffer that was never filled.
    case AL_SEC_OFFSET:
      *out = TimeOffsetsLive(s) && s->current != nullptr && s->current->frequency > 0
                 ? s->playOffset / s->current->frequency
                 : 0;
      return;
    case AL_SAMPLE_OFFSET: *out = TimeOffsetsLive(s) ? s->playOffset : 0; return;
    case AL_BYTE_OFFSET: *out = 0; return;
    case AL_SOURCE_TYPE: *out = s->sourceType; return;
    case AL_DISTANCE_MODEL: *out = s->distanceModel; return;
    default: return Refuse(e.c, AL_INVALID_ENUM);
  }
}

void alGetSourcef(uint32_t id, int32_t parameter, float* out) {
  Entry e;
  if (e.c == nullptr) return;
  if (out == nullptr) return Refuse(e.c, AL_INVALID_VALUE);
  ALSourceRecord* s = FindSource(e.c, id);
  if (s == nullptr) return Refuse(e.c, AL_INVALID_NAME);
  switch (parameter) {
    case AL_PITCH: *out = s->pitch; return;
    case AL_GAIN: *out = s->gain; return;
    case AL_MIN_GAIN: *out = s->minGain; return;
    case AL_MAX_GAIN: *out = s->maxGain; return;
    case AL_CONE_INNER_ANGLE: *out = s->coneInnerAngle; return;
    case AL_CONE_OUTER_ANGLE: *out = s->coneOuterAngle; return;
    case AL_CONE_OUTER_GAIN: *out = s->coneOuterGain; return;
    case AL_REFERENCE_DISTANCE: *out = s->referenceDistance; return;
    case AL_ROLLOFF_FACTOR: *out = s->rolloffFactor; return;
    case AL_MAX_DISTANCE: *out = s->maxDistance; return;
    case AL_DOPPLER_FACTOR: *out = s->dopplerFactor; return;
    case AL_SEC_OFFSET:
      *out = TimeOffsetsLive(s) && s->current != nullptr && s->current->frequency > 0
                 ? static_cast<float>(static_cast<double>(s->playOffset) / s->current->frequency)
                 : 0.0f;
      return;
    case AL_SAMPLE_OFFSET: *out = TimeOffsetsLive(s) ? static_cast<float>(s->playOffset) : 0.0f; return;
    case AL_BYTE_OFFSET: *out = 0.0f; return;
    default: return Refuse(e.c, AL_INVALID_ENUM);
  }
}

void alSourceQueueBuffers(uint32_t id, int32_t count, const uint32_t* buffers) {
  Entry e;
  if (e.c == nullptr || buffers == nullptr) return;
  ALSourceRecord* s = FindSource(e.c, id);
  if (s == nullptr) return;
  // The old length is the index of the first buffer added below. With two played buffers still
  // queued and no current one, a third becomes current at index 2.
  const size_t before = s->queue.size();
  for (int32_t i = 0; i < count; ++i) {
    ALBufferRecord* b = FindBuffer(e.c, buffers[i]);
    // Unknown ids are skipped and not counted, so the queue may grow by less than count, or not at
    // all.
    if (b == nullptr) continue;
    s->queue.push_back(b);
    s->buffersQueued += 1;
  }
  // Without a current buffer every buffer already queued has been played: the first new one is next
  // (starting again at the queue's head would play a processed buffer twice and count it twice).
  if (s->current == nullptr && s->queue.size() > before) {
    s->current = s->queue[before];
    s->queueCurrent = static_cast<int32_t>(before);
    s->playOffset = s->current->startOffset;
  }
}

void alSourceUnqueueBuffers(uint32_t id, int32_t count, uint32_t* buffers) {
  Entry e;
  if (e.c == nullptr) return;
  ALSourceRecord* s = FindSource(e.c, id);
  if (s == nullptr) return;
  // Only processed buffers can be taken back, and the request is refused as a whole: asking for 3
  // when 2 are processed removes none.
  if (count > s->buffersProcessed || count < 0 || (count > 0 && buffers == nullptr)) {
    return Refuse(e.c, AL_INVALID_VALUE);
  }
  for (int32_t i = 0; i < count && !s->queue.empty(); ++i) {
    ALBufferRecord* head = s->queue.front();
    s->queue.erase(s->queue.begin());
    buffers[i] = static_cast<uint32_t>(head->id);
    // Removing the head shifts every index down by one. With queueCurrent 2, taking two buffers
    // leaves it at 0, still on the same buffer. If the current buffer is itself the head, as it
    // can be after a stop, the index falls to -1 and the source has no current buffer.
    if (s->queueCurrent >= 0) {
      s->queueCurrent -= 1;
      if (s->queueCurrent < 0) s->current = nullptr;
    } else if (s->current == head) {
      s->current = nullptr;
    }
    s->buffersQueued -= 1;
    s->buffersProcessed -= 1;
  }
}

// Has to follow alSourcePlay to last, because each play replaces the source's mask with the
// context's.
void AudioSetSourceListenerMask(uint32_t id, int32_t mask) {
  Entry e;
  if (e.c == nullptr) return;
  if (ALSourceRecord* s = FindSource(e.c, id)) s->listenerMask = mask;
}

void AudioSetContextListenerMask(int32_t mask) {
  if (ALCcontext* c = g_current.load()) c->listenerMask = mask;
}

// ---------------------------------------------------------------------------------------------
// Buffers

void alGenBuffers(int32_t count, uint32_t* ids) {
  Entry e;
  if (e.c == nullptr || ids == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    auto* b = new ALBufferRecord;
    // Buffer ids come from a rising counter and, unlike source ids, do not return after a delete.
    // The new buffer is empty until alBufferData fills it.
    b->id = e.c->nextBufferId++;
    e.c->buffers.push_back(b);
    ids[i] = static_cast<uint32_t>(b->id);
  }
}

void alDeleteBuffers(int32_t count, const uint32_t* ids) {
  Entry e;
  if (e.c == nullptr || ids == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    ALBufferRecord* b = FindBuffer(e.c, ids[i]);
    // Unknown ids and buffers in use are skipped without an error, and the rest of the list is
    // still handled.
    if (b == nullptr || b->inUse != 0) continue;
    // A buffer still on a source would leave the mixer reading freed memory: detach it first.
    for (std::vector<ALSourceRecord*>* list : {&e.c->sources, &e.c->freeSources}) {
      // Free records are searched as well, because a reused one comes back with its old queue and
      // current buffer.
      for (ALSourceRecord* s : *list) {
        // The index moves on only when nothing was erased, as an erase brings the next entry to q.
        // This way a buffer queued several times is removed everywhere.
        for (size_t q = 0; q < s->queue.size();) {
          if (s->queue[q] != b) {
            ++q;
            continue;
          }
          s->queue.erase(s->queue.begin() + static_cast<ptrdiff_t>(q));
          s->buffersQueued -= 1;
          if (s->buffersProcessed > s->buffersQueued) s->buffersProcessed = s->buffersQueued;
          // Removing an entry before the current one shifts its index: with queueCurrent 2,
          // erasing index 0 makes it 1.
          if (s->queueCurrent > static_cast<int32_t>(q)) s->queueCurrent -= 1;
          else if (s->queueCurrent == static_cast<int32_t>(q)) s->queueCurrent = -1;
        }
        if (s->current == b) {
          s->current = nullptr;
          s->queueCurrent = -1;
          s->playOffset = 0;
        }
      }
    }
    e.c->buffers.erase(std::find(e.c->buffers.begin(), e.c->buffers.end(), b));
    delete b;
  }
}

int32_t alIsBuffer(uint32_t id) {
  Entry e;
  if (e.c == nullptr) return AL_FALSE;
  return FindBuffer(e.c, id) != nullptr ? AL_TRUE : AL_FALSE;
}

void alBufferData(uint32_t id, int32_t format, const void* data, int32_t size, int32_t frequency) {
  Entry e;
  if (e.c == nullptr) return;
  ALBufferRecord* b = FindBuffer(e.c, id);
  if (b == nullptr) return Refuse(e.c, AL_INVALID_NAME);
  // All checks come before the first write, so a refused call leaves the buffer's earlier samples
  // and format as they were.
  if (size < 1 || b->inUse != 0 || data == nullptr) return Refuse(e.c, AL_INVALID_VALUE);
  // Two runs of consecutive values: mono and stereo in 8 or 16 bits, and mono and stereo in float
  // or double. The quad and surround formats are in the table but cannot be loaded.
  const bool accepted = (format >= AL_FORMAT_MONO8 && format <= AL_FORMAT_STEREO16) ||
                        (format >= AL_FORMAT_MONO_FLOAT32 && format <= AL_FORMAT_STEREO_DOUBLE_EXT);
  if (!accepted) return Refuse(e.c, AL_INVALID_ENUM);
  // Computed after the format check, which guarantees a table entry and so a divisor above zero.
  // AL_FORMAT_STEREO16 gives 2 * 2 = 4 bytes: a size of 4096 makes 1024 frames, while 4098 is
  // refused.
  const int32_t frameBytes = Format_Channels(format) * Format_SampleBytes(format);
  if (size % frameBytes != 0) return Refuse(e.c, AL_INVALID_VALUE);
  if (frequency < 1) return Refuse(e.c, AL_INVALID_VALUE);
  // The samples are copied: callers free or reuse their memory as soon as the call returns.
  const auto* bytes = static_cast<const uint8_t*>(data);
  b->data.assign(bytes, bytes + size);
  b->size = size;
  b->format = format;
  b->frequency = frequency;
  b->frameBytes = frameBytes;
  b->frameCount = size / frameBytes;
  b->startOffset = 0;
}

void alGetBufferi(uint32_t id, int32_t parameter, int32_t* out) {
  Entry e;
  if (e.c == nullptr) return;
  if (out == nullptr) return Refuse(e.c, AL_INVALID_VALUE);
  ALBufferRecord* b = FindBuffer(e.c, id);
  if (b == nullptr) return Refuse(e.c, AL_INVALID_NAME);
  switch (parameter) {
    case AL_FREQUENCY: *out = b->frequency; return;
    // An unfilled buffer has format 0, which is not in the table, so its bits and channels read as
    // 0.
    case AL_BITS: *out = Format_SampleBytes(b->format) * 8; return;
    case AL_CHANNELS: *out = Format_Channels(b->format); return;
    case AL_SIZE: *out = b->size; return;
    default: return Refuse(e.c, AL_INVALID_ENUM);
  }
}

void AudioSetBufferName(uint32_t id, const char* text) {
  Entry e;
  if (e.c == nullptr) return;
  if (ALBufferRecord* b = FindBuffer(e.c, id)) b->displayName = text != nullptr ? text : "";
}

// ---------------------------------------------------------------------------------------------
// Listener

void alListenerf(int32_t parameter, float value) {
  Entry e;
  if (e.c == nullptr) return;
  if (parameter != AL_GAIN) return Refuse(e.c, AL_INVALID_ENUM);
  // Written as a negated comparison so that NaN is refused along with negative values.
  if (!(value >= 0.0f)) return Refuse(e.c, AL_INVALID_VALUE);
  e.c->listenerGain = value;
}

void alListener3f(int32_t parameter, float x, float y, float z) {
  Entry e;
  if (e.c == nullptr) return;
  float* target = nullptr;
  switch (parameter) {
    case AL_POSITION: target = e.c->listenerPosition; break;
    case AL_VELOCITY: target = e.c->listenerVelocity; break;
    default: return Refuse(e.c, AL_INVALID_ENUM);
  }
  target[0] = x;
  target[1] = y;
  target[2] = z;
}

void alListenerfv(int32_t parameter, const float* values) {
  Entry e;
  if (e.c == nullptr) return;
  if (values == nullptr) return Refuse(e.c, AL_INVALID_VALUE);
  switch (parameter) {
    case AL_POSITION:
    // The called function locks the same context a second time, so this depends on Mutex letting
    // its owning thread lock again.
    case AL_VELOCITY: return alListener3f(parameter, values[0], values[1], values[2]);
    case AL_GAIN: return alListenerf(parameter, values[0]);
    case AL_ORIENTATION:
      // Orientation takes six floats, the "at" vector and then the "up" vector, stored without
      // normalising. The caller's array must hold all six; position and velocity read three, gain
      // one.
      std::memcpy(e.c->listenerAt, values, sizeof e.c->listenerAt);
      std::memcpy(e.c->listenerUp, values + 3, sizeof e.c->listenerUp);
      return;
    default: return Refuse(e.c, AL_INVALID_ENUM);
  }
}

void alDistanceModel(int32_t model) {
  Entry e;
  if (e.c == nullptr) return;
  // The six models have consecutive values, so one range test covers them; AL_NONE lies outside it
  // and is allowed separately.
  if (model != AL_NONE && (model < AL_INVERSE_DISTANCE || model > AL_EXPONENT_DISTANCE_CLAMPED)) {
    return Refuse(e.c, AL_INVALID_VALUE);
  }
  e.c->distanceModel = model;
}

// ---------------------------------------------------------------------------------------------
// Contexts

ALCcontext* alcCreateContext(ALCdevice_struct* device, const int32_t* /*attributes*/) {
  auto* c = new ALCcontext;
  c->device = device;
  return c;
}

// Null is allowed: afterwards source, buffer and listener calls return without doing anything.
int32_t alcMakeContextCurrent(ALCcontext* context) {
  g_current.store(context);
  return ALC_TRUE;
}

ALCcontext* alcGetCurrentContext() { return g_current.load(); }

void alcDestroyContext(ALCcontext* context) {
  if (context == nullptr) return;
  // Cleared before the records are freed, so calls that begin later find no context. Nothing here
  // waits for a call or mixer pass already under way; the caller must have ended those first.
  if (g_current.load() == context) g_current.store(nullptr);
  // The records die with their context (nothing outside it can reach them any more).
  for (ALSourceRecord* s : context->sources) delete s;
  // Deleted sources are still owned by the context and are freed here as well.
  for (ALSourceRecord* s : context->freeSources) delete s;
  for (ALBufferRecord* b : context->buffers) delete b;
  context->lock.Destroy();
  delete context;
}

ALCdevice_struct* alcGetContextsDevice(ALCcontext* context) { return context != nullptr ? context->device : nullptr; }

int32_t alGetError() {
  // Reading and clearing in one atomic step means only one caller receives the error. The
  // context's own code is left for the next call.
  const int32_t pending = PendingDeviceError.exchange(AL_NO_ERROR);
  if (pending != AL_NO_ERROR) return pending;
  Entry e;
  if (e.c == nullptr) return AL_NO_ERROR;
  const int32_t code = e.c->lastError;
  e.c->lastError = AL_NO_ERROR;
  return code;
}
