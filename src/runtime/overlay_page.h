// A page of the debug overlay as outlined texts and filled boxes in window pixels. The libraries
// beside the developer tools (the audio's pages) fill one; the runner hands it to the overlay,
// which draws it in its font.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The overlay font's figures a page lays out by: the widths of "MMM", "MMMMM" and "MMMMMMMM" and
// the line height.
struct OverlayPageMetrics {
  float w3 = 0;
  float w5 = 0;
  float w8 = 0;
  float line = 0;
};

struct OverlayPageText {
  float x = 0;
  float y = 0;
  uint32_t outline = 0;  // device colours, 0xAARRGGBB
  uint32_t colour = 0;
  std::string text;
};

struct OverlayPageBox {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  uint32_t colour = 0;
};

struct OverlayPage {
  std::vector<OverlayPageText> texts;
  std::vector<OverlayPageBox> boxes;  // drawn under the texts

  void Text(float x, float y, uint32_t outline, uint32_t colour, std::string text) {
    texts.push_back({x, y, outline, colour, std::move(text)});
  }
  void Box(float x, float y, float width, float height, uint32_t colour) {
    boxes.push_back({x, y, width, height, colour});
  }
};
