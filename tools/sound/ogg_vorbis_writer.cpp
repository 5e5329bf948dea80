/*
 * Feeds interleaved samples to libvorbis in chunks and collects the finished Ogg pages in a byte
 * vector. Data goes from the analysis buffer to blocks, from blocks through the bitrate stage to
 * packets, and from packets to pages, which AppendPage copies out. The three header packets must
 * enter the stream before any audio. A chunk of zero frames tells the encoder that the input is
 * over, and the loop then drains what remains.
 */
#include "tools/sound/ogg_vorbis_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace tsynth {

namespace {

void AppendPage(const ogg_page& page, std::vector<uint8_t>* out) {
  // The page points into memory owned by the stream state, so it must be copied before the next
  // call on that stream.
  out->insert(out->end(), page.header, page.header + page.header_len);
  out->insert(out->end(), page.body, page.body + page.body_len);
}

}  // namespace

bool EncodeOggVorbis(const std::vector<int16_t>& samples, int32_t channels, int32_t rate, uint32_t serial,
                     const std::string& title, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (channels < 1 || vorbis_encode_init_vbr(&vi, channels, rate, kVorbisQuality) != 0) {
    // Only `vi` has been set up at this point, so nothing else needs clearing.
    vorbis_info_clear(&vi);
    *error = "the Vorbis encoder refuses " + std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz";
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", title.c_str());
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, static_cast<int>(serial));

  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  // The audio starts on a page of its own.
  while (ogg_stream_flush(&os, &page) != 0) AppendPage(page, out);

  constexpr size_t kChunk = 1024;
  size_t done = 0;
  bool ended = false;
  while (!ended) {
    const size_t width = static_cast<size_t>(channels);
    // Counts whole frames, so leftover samples that don't fill one are dropped: 7 samples in
    // stereo make 3 frames. Empty input gives 0 at once and yields a stream without audio.
    const size_t n = std::min(kChunk, (samples.size() - done) / width);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        // Splits the interleaved samples into one float array per channel, scaled so that -32768
        // becomes -1.0.
        for (size_t c = 0; c < width; ++c) buffer[c][i] = static_cast<float>(samples[done + i * width + c]) / 32768.0f;
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n * width;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      // No packet is asked for here because the bitrate stage hands them out below.
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page) != 0) {
          AppendPage(page, out);
          if (ogg_page_eos(&page) != 0) ended = true;
        }
      }
    }
    if (n == 0 && !ended) {
      // Everything was handed over; whatever the stream still holds goes out now.
      while (ogg_stream_flush(&os, &page) != 0) AppendPage(page, out);
      ended = true;
    }
  }

  // Torn down in reverse: the block and the analysis state refer to `vi`, so it is cleared last.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return true;
}

}  // namespace tsynth
