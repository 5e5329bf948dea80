#include "tools/sound/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tsynth {

namespace {

constexpr double kLog2E = 1.4426950408889634;
constexpr double kLog2Of10 = 3.321928094887362;
constexpr double kTwoPi = 6.283185307179586;
// Pitch, vibrato and glides are worked out once per this many samples.
constexpr int32_t kControlSamples = 32;

// The band-limited step that takes the corners off a pulse or a saw.
double PolyBlep(double t, double dt) {
  if (dt <= 0.0) return 0.0;
  if (t < dt) {
    const double x = t / dt;
    return x + x - x * x - 1.0;
  }
  if (t > 1.0 - dt) {
    const double x = (t - 1.0) / dt;
    return x * x + x + x + 1.0;
  }
  return 0.0;
}

double Wrap01(double x) { return x - std::floor(x); }

double Quantise(double v, int32_t steps) {
  if (steps < 2) return v;
  const double level = std::floor((v + 1.0) * 0.5 * steps);
  const double top = static_cast<double>(steps - 1);
  return std::min(level, top) / top * 2.0 - 1.0;
}

// One note of one voice, mixed into `out` from sample `start` (wrapping round `wrap` when it is
// not 0).
void RenderNote(const VoiceSpec& v, const NoteEvent& e, double samplesPerBeat, std::vector<double>* out, size_t wrap) {
  const double fs = kSampleRate;
  const int64_t start = std::llround(e.startBeat * samplesPerBeat);
  const int64_t gateLen = std::max<int64_t>(1, std::llround(e.beats * v.gate * samplesPerBeat));
  const int64_t release = std::llround(v.releaseMs * fs / 1000.0);
  const int64_t total = gateLen + release;
  const double attack = v.attackMs * fs / 1000.0;
  // The decay falls to a twentieth of its span over decayMs.
  const double decayStep = v.decayMs > 0.0 ? Exp2(-4.321928094887363 / (v.decayMs * fs / 1000.0)) : 0.0;
  const double sweepLen = v.sweepMs * fs / 1000.0;
  const double vibDelay = v.vibratoDelayMs * fs / 1000.0;
  const double amplitude = v.volume * e.velocity;

  double phase = 0.0, dt = 0.0, lfo = 0.0, noiseClock = 0.0;
  uint32_t lfsr = 0x7FFF;
  double decay = 1.0, env = 0.0, gateLevel = 0.0;
  for (int64_t i = 0; i < total; ++i) {
    if (i % kControlSamples == 0) {
      const double di = static_cast<double>(i);
      double semis = e.semitone + v.transpose;
      if (e.slideTo != e.semitone) {
        semis += (e.slideTo - e.semitone) * std::min(1.0, di / static_cast<double>(gateLen));
      }
      if (sweepLen > 0.0 && di < sweepLen) semis += v.sweepSemitones * (1.0 - di / sweepLen);
      if (v.vibratoCents != 0.0 && di >= vibDelay) {
        const double tri = 1.0 - 4.0 * std::abs(Wrap01(lfo + 0.25) - 0.5);
        semis += v.vibratoCents / 100.0 * tri;
        lfo = Wrap01(lfo + v.vibratoHz * kControlSamples / fs);
      }
      const double freq = 440.0 * Exp2((semis - 69.0) / 12.0);
      dt = std::min(freq / fs, 0.45);
    }
    // The envelope.
    if (i < gateLen) {
      const double di = static_cast<double>(i);
      if (di < attack) {
        env = di / attack;
      } else {
        env = v.sustain + (1.0 - v.sustain) * decay;
        decay *= decayStep;
      }
      gateLevel = env;
    } else {
      env = gateLevel * (1.0 - static_cast<double>(i - gateLen) / static_cast<double>(release));
    }
    // The oscillator.
    double s = 0.0;
    switch (v.wave) {
      case Wave::Pulse: {
        s = phase < v.duty ? 1.0 : -1.0;
        s += PolyBlep(phase, dt);
        s -= PolyBlep(Wrap01(phase + 1.0 - v.duty), dt);
        break;
      }
      case Wave::Triangle:
        s = Quantise(1.0 - 4.0 * std::abs(phase - 0.5), v.steps);
        break;
      case Wave::Saw:
        s = v.steps >= 2 ? Quantise(2.0 * phase - 1.0, v.steps) : 2.0 * phase - 1.0 - PolyBlep(phase, dt);
        break;
      case Wave::Noise: {
        // The register steps at 16 times the note's frequency, at most a few times a sample.
        noiseClock += std::min(dt * 16.0, 4.0);
        while (noiseClock >= 1.0) {
          noiseClock -= 1.0;
          const uint32_t bit = (lfsr ^ (lfsr >> 1)) & 1u;
          lfsr = (lfsr >> 1) | (bit << 14);
          if (v.shortNoise) lfsr = (lfsr & ~0x40u) | (bit << 6);
        }
        s = (lfsr & 1u) != 0 ? -1.0 : 1.0;
        break;
      }
    }
    phase = Wrap01(phase + dt);
    int64_t at = start + i;
    if (wrap != 0) at %= static_cast<int64_t>(wrap);
    if (at >= 0 && static_cast<size_t>(at) < out->size()) (*out)[static_cast<size_t>(at)] += s * env * amplitude;
  }
}

// Runs a one-sample-memory filter over the buffer; a looping buffer goes round twice so that its
// start already carries the state its end leaves.
template <typename Step>
void RunFilter(std::vector<double>* buf, bool loop, Step step) {
  if (loop) {
    for (double x : *buf) (void)step(x);
  }
  for (double& x : *buf) x = step(x);
}

}  // namespace

double Exp2(double x) {
  const double n = std::floor(x);
  const double y = (x - n) / kLog2E;  // e^y = 2^(x - n), y in [0, ln 2)
  double term = 1.0, sum = 1.0;
  for (int k = 1; k <= 16; ++k) {
    term = term * y / k;
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(n));
}

std::vector<int16_t> Render(const Score& score) {
  const double fs = kSampleRate;
  const double samplesPerBeat = 60.0 / score.tempo * fs;
  size_t length = 0;
  if (score.isTrack) {
    length = static_cast<size_t>(std::llround(score.beats * samplesPerBeat));
  } else {
    for (size_t v = 0; v < score.voices.size(); ++v) {
      const VoiceSpec& voice = score.voices[v];
      for (const NoteEvent& e : score.notes[v]) {
        const int64_t end = std::llround(e.startBeat * samplesPerBeat) +
                            std::max<int64_t>(1, std::llround(e.beats * voice.gate * samplesPerBeat)) +
                            std::llround(voice.releaseMs * fs / 1000.0);
        length = std::max(length, static_cast<size_t>(end));
      }
    }
  }
  const size_t echoDelay = static_cast<size_t>(std::llround(score.echoMs * fs / 1000.0));
  const bool echo = score.echoMix > 0.0 && echoDelay > 0;
  if (echo && !score.isTrack) {
    // The echo's repeats until they fall under a hundredth, at most eight.
    int repeats = 1;
    for (double g = score.echoFeedback; g > 0.01 && repeats < 8; g *= score.echoFeedback) ++repeats;
    length += echoDelay * static_cast<size_t>(repeats);
  }
  if (length == 0) return {};
  const size_t wrap = score.isTrack ? length : 0;

  // One mix per channel. A track places each voice with a constant-power pan (the two gains'
  // squares add to 1); an effect is one centred channel.
  const int32_t channels = Channels(score);
  std::vector<std::vector<double>> mixes(static_cast<size_t>(channels), std::vector<double>(length, 0.0));
  std::vector<double> voiceBuf(length);
  for (size_t v = 0; v < score.voices.size(); ++v) {
    const VoiceSpec& voice = score.voices[v];
    std::fill(voiceBuf.begin(), voiceBuf.end(), 0.0);
    for (const NoteEvent& e : score.notes[v]) RenderNote(voice, e, samplesPerBeat, &voiceBuf, wrap);
    if (voice.lowpassHz > 0.0) {
      const double a = 1.0 - Exp2(-kTwoPi * voice.lowpassHz / fs * kLog2E);
      double y = 0.0;
      RunFilter(&voiceBuf, score.isTrack, [&](double x) { return y += a * (x - y); });
    }
    for (int32_t c = 0; c < channels; ++c) {
      const double gain = channels == 1 ? 1.0 : std::sqrt((1.0 + (c == 0 ? -voice.pan : voice.pan)) / 2.0);
      std::vector<double>& mix = mixes[static_cast<size_t>(c)];
      for (size_t i = 0; i < length; ++i) mix[i] += gain * voiceBuf[i];
    }
  }

  for (std::vector<double>& mix : mixes) {
    if (echo) {
      // line[i] is what the delay line hands back at i: the sound and its own echo one delay ago.
      std::vector<double> line(length, 0.0);
      const int passes = score.isTrack ? 3 : 1;
      for (int p = 0; p < passes; ++p) {
        for (size_t i = 0; i < length; ++i) {
          if (!score.isTrack && i < echoDelay) continue;
          const size_t from = (i + length - echoDelay % length) % length;
          line[i] = mix[from] + score.echoFeedback * line[from];
        }
      }
      for (size_t i = 0; i < length; ++i) mix[i] += score.echoMix * line[i];
    }

    // Takes out the offset a narrow pulse leaves (a 10 Hz high-pass).
    {
      double lastIn = 0.0, lastOut = 0.0;
      RunFilter(&mix, score.isTrack, [&](double x) {
        lastOut = x - lastIn + 0.9986 * lastOut;
        lastIn = x;
        return lastOut;
      });
    }
    if (!score.isTrack) {
      // The last 2 ms fade out, so an effect cut off by its tail ends on silence.
      const size_t fade = std::min<size_t>(length, 88);
      for (size_t k = 0; k < fade; ++k) mix[length - 1 - k] *= static_cast<double>(k) / static_cast<double>(fade);
    }
  }

  // Both channels scale alike, so the loudest sample of either sits at the score's peak.
  double peak = 0.0;
  for (const std::vector<double>& mix : mixes) {
    for (double x : mix) peak = std::max(peak, std::abs(x));
  }
  std::vector<int16_t> out(length * static_cast<size_t>(channels), 0);
  if (peak <= 0.0) return out;
  const double scale = Exp2(score.peakDb / 20.0 * kLog2Of10) * 32767.0 / peak;
  for (int32_t c = 0; c < channels; ++c) {
    const std::vector<double>& mix = mixes[static_cast<size_t>(c)];
    for (size_t i = 0; i < length; ++i) {
      const double s = std::floor(mix[i] * scale + 0.5);
      out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          static_cast<int16_t>(std::clamp(s, -32767.0, 32767.0));
    }
  }
  return out;
}

Levels MeasureLevels(const std::vector<int16_t>& samples, int32_t channels) {
  Levels l;
  const size_t n = static_cast<size_t>(std::max(channels, 1));
  if (samples.size() < n) return l;
  int32_t peak = 0;
  double power = 0.0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const int32_t s = samples[i];
    peak = std::max(peak, std::abs(s));
    power += static_cast<double>(s) * s;
    if (i >= n) l.largestStep = std::max(l.largestStep, std::abs(s - samples[i - n]));
  }
  for (size_t c = 0; c < n; ++c) {
    const size_t last = (samples.size() / n - 1) * n + c;
    l.loopStep = std::max(l.loopStep, std::abs(static_cast<int32_t>(samples[c]) - samples[last]));
  }
  const double rms = std::sqrt(power / static_cast<double>(samples.size()));
  if (peak > 0) l.peakDb = 20.0 * std::log10(peak / 32768.0);
  if (rms > 0.0) l.rmsDb = 20.0 * std::log10(rms / 32768.0);
  l.seconds = static_cast<double>(samples.size() / n) / kSampleRate;
  return l;
}

std::vector<uint8_t> WaveImage(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&out](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  out.reserve(44 + dataBytes);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  u32(36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kSampleRate);
  u32(kSampleRate * 2);
  u16(2);
  u16(16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  u32(dataBytes);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  return out;
}

}  // namespace tsynth
