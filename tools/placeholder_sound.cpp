#include "tools/placeholder_sound.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumarc {

namespace {

constexpr int32_t kRate = 22050;

void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>* out, const char* tag) { out->insert(out->end(), tag, tag + 4); }

std::vector<uint8_t> SilentWav(int32_t samples) {
  std::vector<uint8_t> w;
  const uint32_t dataSize = static_cast<uint32_t>(samples) * 2;
  PutTag(&w, "RIFF");
  Put32(&w, 36 + dataSize);
  PutTag(&w, "WAVE");
  PutTag(&w, "fmt ");
  Put32(&w, 16);
  Put16(&w, 1);  // PCM
  Put16(&w, 1);  // mono
  Put32(&w, kRate);
  Put32(&w, kRate * 2);
  Put16(&w, 2);
  Put16(&w, 16);
  PutTag(&w, "data");
  Put32(&w, dataSize);
  w.resize(w.size() + dataSize, 0);
  return w;
}

void AppendPage(std::vector<uint8_t>* out, const ogg_page& page) {
  out->insert(out->end(), page.header, page.header + page.header_len);
  out->insert(out->end(), page.body, page.body + page.body_len);
}

// A tone of `seconds` at `hz` with a short fade in and out, Ogg Vorbis, mono.
bool EncodeTone(double hz, double seconds, int serial, std::vector<uint8_t>* out) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 1, kRate, 0.1f) != 0) {
    vorbis_info_clear(&info);
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, serial);

  ogg_packet header, commentPacket, codebooks;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentPacket);
  ogg_stream_packetin(&stream, &codebooks);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);

  const int32_t total = static_cast<int32_t>(seconds * kRate);
  const int32_t fade = kRate / 50;
  constexpr int32_t kChunk = 1024;
  bool ended = false;
  for (int32_t done = 0; !ended;) {
    const int32_t n = std::min(kChunk, total - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, n);
      for (int32_t i = 0; i < n; ++i) {
        const int32_t t = done + i;
        double gain = 0.3;
        if (t < fade) gain *= static_cast<double>(t) / fade;
        if (total - t < fade) gain *= static_cast<double>(total - t) / fade;
        buffer[0][i] = static_cast<float>(gain * std::sin(2.0 * 3.141592653589793 * hz * t / kRate));
      }
      vorbis_analysis_wrote(&dsp, n);
      done += n;
    } else {
      vorbis_analysis_wrote(&dsp, 0);
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          AppendPage(out, page);
          if (ogg_page_eos(&page)) ended = true;
        }
      }
    }
  }
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return true;
}

}  // namespace

bool SoundNames_Read(const std::string& path, std::vector<std::string>* out, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    int index = 0;
    std::string name, rest;
    if (!(words >> index)) continue;
    if (!(words >> name) || (words >> rest) || index != static_cast<int>(out->size())) {
      *error = path + ":" + std::to_string(number) + ": expected \"" + std::to_string(out->size()) + " <name>\"";
      return false;
    }
    out->push_back(name);
  }
  return true;
}

SoundSet PlaceholderSounds_Make(const std::vector<std::string>& names) {
  SoundSet set;
  for (size_t i = 0; i < names.size(); ++i) {
    SoundSpec s;
    s.name = names[i];
    s.kind = 0;
    s.extension = ".wav";
    s.fileName = names[i] + ".wav";
    s.volume = 1.0f;
    s.pitch = 1.0f;
    s.group = 0;
    s.audioIndex = static_cast<int32_t>(i);
    set.sounds.push_back(s);
    AudioDataSpec d;
    d.data = SilentWav(kRate / 20);
    set.data.push_back(std::move(d));
  }
  return set;
}

bool PlaceholderMusic_Write(const std::string& folder, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path music = fs::path(folder) / "music";
  fs::create_directories(music, ec);
  if (ec) {
    *error = "cannot make " + music.string() + ": " + ec.message();
    return false;
  }
  // Two octaves of a major scale from A3.
  static const int kSteps[16] = {0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17, 19, 21, 23, 24, 26};
  for (int i = 0; i < 16; ++i) {
    std::vector<uint8_t> bytes;
    const double hz = 220.0 * std::pow(2.0, kSteps[i] / 12.0);
    if (!EncodeTone(hz, 1.0, 1000 + i, &bytes)) {
      *error = "the Ogg encoder refused its settings";
      return false;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%02d-tone.ogg", i);
    std::ofstream out(music / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      *error = "cannot write " + (music / name).string();
      return false;
    }
  }
  return true;
}

}  // namespace lumarc
