/*
 * Turns the text of a score into a Score, one line at a time, and stops at the first fault.
 * ParseScore strips the comment, then treats a line whose first word ends in ':' as notes and any
 * other as a setting. Voice lines go to ParseVoice and note tokens to ParseNotes, which calls
 * itself for repeats. A voice must be declared before its notes, since its entries in the voices,
 * the notes and the cursors are created together and share one index. Checks that need the whole
 * score, such as the loop length, run after the last line.
 */
#include "tools/sound/score.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace tsynth {

namespace {

// Carries the place of a fault to the helpers. It borrows its pointers, so it must not outlive the
// strings behind them. Fail returns false in every case, which lets callers report and leave in
// one statement.
struct LineError {
  const std::string* file;
  int32_t line;
  std::string* out;
  bool Fail(const std::string& what) const {
    if (out != nullptr) *out = *file + ":" + std::to_string(line) + ": " + what;
    return false;
  }
};

bool ParseNumber(const std::string& text, double* out) {
  if (text.empty()) return false;
  const size_t slash = text.find('/');
  // Splits at the first slash and parses both sides again, so "3/4" is 0.75 and "1/2/4" is 1 /
  // (2/4) = 2. A zero divisor is refused.
  if (slash != std::string::npos) {
    double a = 0.0, b = 0.0;
    if (!ParseNumber(text.substr(0, slash), &a) || !ParseNumber(text.substr(slash + 1), &b) || b == 0.0) return false;
    *out = a / b;
    return true;
  }
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text must be used up, so "12ms" is not a number.
  if (end == text.c_str() || *end != '\0') return false;
  *out = v;
  return true;
}

// "c5", "f#3", "bb4": the semitone number (c4 is 60, a4 is 69).
bool ParsePitch(const std::string& text, double* out) {
  if (text.size() < 2) return false;
  static const int kLetters[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  const char letter = text[0];
  if (letter < 'a' || letter > 'g') return false;
  int semitone = kLetters[letter - 'a'];
  size_t i = 1;
  // The first letter is already taken as the note, so a 'b' from here on is a flat: "bb4" is 11 -
  // 1 + 60 = 70. Signs add up and don't change the octave, so "cb4" is 59.
  while (i < text.size() && (text[i] == '#' || text[i] == 'b')) {
    semitone += text[i] == '#' ? 1 : -1;
    ++i;
  }
  // Exactly one digit must remain, which limits octaves to 0 to 9.
  if (i + 1 != text.size() || text[i] < '0' || text[i] > '9') return false;
  const int octave = text[i] - '0';
  *out = 12.0 * (octave + 1) + semitone;
  return true;
}

bool ParseWave(const std::string& text, Wave* out) {
  if (text == "pulse") *out = Wave::Pulse;
  else if (text == "triangle") *out = Wave::Triangle;
  else if (text == "saw") *out = Wave::Saw;
  else if (text == "noise") *out = Wave::Noise;
  else return false;
  return true;
}

bool ParseVoice(std::istringstream& in, VoiceSpec* v, const LineError& err) {
  std::string wave;
  if (!(in >> v->name >> wave)) return err.Fail("voice needs a name and a wave");
  if (!ParseWave(wave, &v->wave)) return err.Fail("unknown wave '" + wave + "' (pulse, triangle, saw, noise)");
  std::string key;
  while (in >> key) {
    // A flag without a value, so it is handled before the table, whose keys each take at least
    // one.
    if (key == "short") {
      v->shortNoise = true;
      continue;
    }
    // Keys with their number of values.
    struct Key {
      const char* name;
      double* a;
      double* b;
      double* c;
    };
    // ParseNumber writes doubles, while VoiceSpec::steps is an integer; the value lands here first
    // and is copied over, without its fraction, once it has been read.
    double steps = 0.0;
    // The slots point straight into `v`, so a setting that isn't given keeps its default and one
    // given twice keeps the last value. The number of non-null slots is the number of values read:
    // "vibrato" takes three, "sweep" two.
    const Key keys[] = {
        {"duty", &v->duty, nullptr, nullptr},
        {"steps", &steps, nullptr, nullptr},
        {"volume", &v->volume, nullptr, nullptr},
        {"attack", &v->attackMs, nullptr, nullptr},
        {"decay", &v->decayMs, nullptr, nullptr},
        {"sustain", &v->sustain, nullptr, nullptr},
        {"release", &v->releaseMs, nullptr, nullptr},
        {"gate", &v->gate, nullptr, nullptr},
        {"lowpass", &v->lowpassHz, nullptr, nullptr},
        {"vibrato", &v->vibratoCents, &v->vibratoHz, &v->vibratoDelayMs},
        {"sweep", &v->sweepSemitones, &v->sweepMs, nullptr},
        {"transpose", &v->transpose, nullptr, nullptr},
        {"pan", &v->pan, nullptr, nullptr},
    };
    const Key* found = nullptr;
    for (const Key& k : keys) {
      if (key == k.name) found = &k;
    }
    if (found == nullptr) return err.Fail("unknown voice setting '" + key + "'");
    for (double* slot : {found->a, found->b, found->c}) {
      if (slot == nullptr) break;
      std::string value;
      if (!(in >> value) || !ParseNumber(value, slot)) return err.Fail("'" + key + "' needs a number");
    }
    if (found->a == &steps) v->steps = static_cast<int32_t>(steps);
  }
  // Ranges are checked after all settings are in, so their order on the line doesn't matter.
  if (v->duty <= 0.0 || v->duty >= 1.0) return err.Fail("duty must lie between 0 and 1");
  if (v->gate <= 0.0 || v->gate > 1.0) return err.Fail("gate must lie in (0, 1]");
  if (v->attackMs < 0.0 || v->decayMs < 0.0 || v->releaseMs < 0.0 || v->sweepMs < 0.0) {
    return err.Fail("envelope times cannot be negative");
  }
  if (v->steps < 0 || v->steps == 1 || v->steps > 256) return err.Fail("steps must be 0 or 2 to 256");
  if (v->lowpassHz < 0.0 || v->lowpassHz > 20000.0) return err.Fail("lowpass must lie in 0 to 20000 Hz");
  if (v->pan < -1.0 || v->pan > 1.0) return err.Fail("pan must lie in -1 to 1");
  return true;
}

// The sequencer state of one voice while its lines are read.
struct Cursor {
  // The position where the next note starts. Length and velocity hold until the next 'L' or 'v'
  // token, also across lines, because ParseScore keeps one Cursor per voice.
  double beat = 0.0;
  double length = 1.0;
  double velocity = 1.0;
};

constexpr int32_t kMaxEvents = 1 << 16;

// Reads tokens from *pos and appends notes to `out`, moving the cursor along. At the top level it
// runs to the end of the tokens; inside a repeat it returns just after the closing "]xN", which
// the caller then looks at for the count.
bool ParseNotes(const std::vector<std::string>& tokens, size_t* pos, bool inRepeat, Cursor* c,
                std::vector<NoteEvent>* out, const LineError& err) {
  while (*pos < tokens.size()) {
    const std::string t = tokens[(*pos)++];
    if (t == "|") continue;
    if (t == "[") {
      const size_t bodyStart = *pos;
      const size_t before = out->size();
      if (!ParseNotes(tokens, pos, true, c, out, err)) return false;
      // The closing token was "]xN": the body was read once; it is read N - 1 more times.
      const std::string& close = tokens[*pos - 1];
      double times = 0.0;
      if (!ParseNumber(close.substr(2), &times) || times < 1.0 || times > 64.0) {
        return err.Fail("a repeat closes with ]xN, N from 1 to 64");
      }
      const size_t bodyEnd = *pos;
      // Each further pass parses the same tokens again with the cursor as the last pass left it,
      // so 'L' and 'v' changes carry over. With length 1, "[ c4 L1/2 d4 ]x2" lasts 1 + 0.5 on the
      // first pass and 0.5 + 0.5 on the second, 2.5 beats in all.
      for (int32_t n = 1; n < static_cast<int32_t>(times); ++n) {
        size_t p = bodyStart;
        if (!ParseNotes(tokens, &p, true, c, out, err)) return false;
        if (p != bodyEnd) return err.Fail("repeat body read differently");
        if (out->size() > kMaxEvents) return err.Fail("too many notes");
      }
      (void)before;
      continue;
    }
    if (t.size() >= 2 && t[0] == ']' && t[1] == 'x') {
      if (!inRepeat) return err.Fail("']x' without '['");
      return true;
    }
    // 'L' and 'v' can't be mistaken for notes, whose letters run from a to g in lower case.
    if (t[0] == 'L') {
      if (!ParseNumber(t.substr(1), &c->length) || c->length <= 0.0) return err.Fail("bad length '" + t + "'");
      continue;
    }
    if (t[0] == 'v') {
      if (!ParseNumber(t.substr(1), &c->velocity) || c->velocity < 0.0 || c->velocity > 1.0) {
        return err.Fail("bad velocity '" + t + "'");
      }
      continue;
    }
    // A note, a rest or a hold, with an optional ":length".
    std::string body = t;
    // A length after ':' applies to this token alone; c->length stays as it was.
    double beats = c->length;
    const size_t colon = t.find(':');
    if (colon != std::string::npos) {
      body = t.substr(0, colon);
      if (!ParseNumber(t.substr(colon + 1), &beats) || beats <= 0.0) return err.Fail("bad length in '" + t + "'");
    }
    if (body == "-") {
      // The last note must end where the cursor stands. After "c4 r" with length 1 the note ends
      // at beat 1 and the cursor is at 2, so a hold is refused. The tolerance absorbs rounding in
      // sums of lengths such as 1/3.
      if (out->empty() || std::abs(out->back().startBeat + out->back().beats - c->beat) > 1e-9) {
        return err.Fail("'-' holds the note just before it");
      }
      out->back().beats += beats;
      c->beat += beats;
      continue;
    }
    NoteEvent e;
    e.startBeat = c->beat;
    e.beats = beats;
    e.velocity = c->velocity;
    if (body == "r") {
      e.rest = true;
    } else {
      const size_t arrow = body.find('>');
      // Without an arrow, substr takes the whole body, and slideTo then equals the note itself.
      // "c4>g4" gives 60 gliding to 67.
      if (!ParsePitch(body.substr(0, arrow), &e.semitone)) return err.Fail("bad note '" + t + "'");
      e.slideTo = e.semitone;
      if (arrow != std::string::npos && !ParsePitch(body.substr(arrow + 1), &e.slideTo)) {
        return err.Fail("bad glide target in '" + t + "'");
      }
    }
    c->beat += beats;
    // Rests aren't stored: they only move the cursor, and the silence shows as a gap between one
    // note's end and the next startBeat.
    if (!e.rest) out->push_back(e);
    if (out->size() > kMaxEvents) return err.Fail("too many notes");
  }
  if (inRepeat) return err.Fail("'[' without ']xN'");
  return true;
}

}  // namespace

bool ParseScore(const std::string& text, const std::string& fileName, Score* out, std::string* error) {
  *out = Score{};
  out->fileName = fileName;
  std::vector<Cursor> cursors;
  bool headed = false;
  std::istringstream lines(text);
  std::string line;
  int32_t number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // Made anew for each line so that it holds the current number.
    const LineError err{&fileName, number, error};
    // A comment starts with '#' at the start of a line or after a space ('#' after a letter is a
    // sharp).
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
        line.resize(i);
        break;
      }
    }
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    // Tested before the keywords, so any first word ending in ':' names a voice, even "tempo:".
    if (word.back() == ':') {
      const std::string name = word.substr(0, word.size() - 1);
      size_t v = 0;
      while (v < out->voices.size() && out->voices[v].name != name) ++v;
      if (v == out->voices.size()) return err.Fail("notes for an unknown voice '" + name + "'");
      std::vector<std::string> tokens;
      for (std::string t; in >> t;) {
        // "[" may touch its first note and "]x2" its last one.
        if (t.size() > 1 && t[0] == '[') {
          tokens.push_back("[");
          t = t.substr(1);
        }
        const size_t close = t.find("]x");
        if (close != std::string::npos && close > 0) {
          tokens.push_back(t.substr(0, close));
          t = t.substr(close);
        }
        tokens.push_back(t);
      }
      size_t pos = 0;
      if (!ParseNotes(tokens, &pos, false, &cursors[v], &out->notes[v], err)) return false;
      continue;
    }
    std::vector<std::string> args;
    for (std::string a; in >> a;) args.push_back(a);
    // Settings with a single value refuse extra words as well as a missing one.
    auto number1 = [&](double* slot) {
      return args.size() == 1 && ParseNumber(args[0], slot);
    };
    if (word == "sound" || word == "track") {
      double index = 0.0;
      // The header may stand anywhere in the score, but only once.
      if (headed) return err.Fail("a score holds one sound");
      if (args.size() != 2 || !ParseNumber(args[0], &index) || index < 0.0 || index > 255.0) {
        return err.Fail(word + " needs an index and a name");
      }
      out->isTrack = word == "track";
      out->index = static_cast<int32_t>(index);
      out->name = args[1];
      headed = true;
    } else if (word == "tempo") {
      if (!number1(&out->tempo) || out->tempo < 10.0 || out->tempo > 2000.0) return err.Fail("tempo 10 to 2000");
    } else if (word == "beats") {
      if (!number1(&out->beats) || out->beats <= 0.0) return err.Fail("beats needs a positive number");
    } else if (word == "peak") {
      if (!number1(&out->peakDb) || out->peakDb > -0.1 || out->peakDb < -40.0) {
        return err.Fail("peak lies between -40 and -0.1 dBFS");
      }
    } else if (word == "echo") {
      if (args.size() != 3 || !ParseNumber(args[0], &out->echoMs) || !ParseNumber(args[1], &out->echoFeedback) ||
          !ParseNumber(args[2], &out->echoMix) || out->echoMs < 1.0 || out->echoMs > 2000.0 ||
          out->echoFeedback < 0.0 || out->echoFeedback >= 0.95 || out->echoMix < 0.0 || out->echoMix > 1.0) {
        return err.Fail("echo needs ms (1 to 2000), feedback (0 to 0.95) and mix (0 to 1)");
      }
    } else if (word == "voice") {
      // The words after "voice" have already been drained into `args`, so the line is read afresh,
      // without its comment, and its first word skipped.
      std::istringstream rest(line);
      rest >> word;
      VoiceSpec v;
      if (!ParseVoice(rest, &v, err)) return false;
      for (const VoiceSpec& o : out->voices) {
        if (o.name == v.name) return err.Fail("voice '" + v.name + "' given twice");
      }
      // These three grow together, which keeps cursors[v] and notes[v] valid for each voice index.
      out->voices.push_back(v);
      out->notes.emplace_back();
      cursors.emplace_back();
    } else {
      return err.Fail("unknown line '" + word + "'");
    }
  }
  // Faults of the score as a whole are reported at its last line.
  const LineError end{&fileName, number, error};
  if (!headed) return end.Fail("no 'sound' or 'track' line");
  if (out->voices.empty()) return end.Fail("no voice");
  if (out->isTrack) {
    if (out->beats <= 0.0) return end.Fail("a track needs 'beats', the length of its loop");
    for (size_t v = 0; v < cursors.size(); ++v) {
      // Every voice fills the loop exactly: a bar short or long shows here, not as a voice out of
      // step with the others.
      if (std::abs(cursors[v].beat - out->beats) > 1e-6) {
        return end.Fail("voice '" + out->voices[v].name + "' runs " + std::to_string(cursors[v].beat) +
                        " beats, not the loop's " + std::to_string(out->beats));
      }
    }
  } else if (out->beats > 0.0) {
    return end.Fail("'beats' is for tracks");
  }
  return true;
}

}  // namespace tsynth
