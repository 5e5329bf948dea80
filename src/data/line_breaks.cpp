#include "data/line_breaks.h"

#include <cstring>

#include "runtime/utf8.h"

int32_t String_ConvertHashNewlines(char* text) {
  if (text == nullptr) return 0;
  if (LayerGame) return Utf8_Length(text);
  const char* in = text;
  char* out = text;
  int32_t count = 0;
  bool afterBackslash = false;  // in the text as given
  while (*in != '\0') {
    const char* start = in;
    const int32_t c = Utf8_Decode(&in);
    if (c == '#') {
      if (afterBackslash) {
        out[-1] = '#';  // the backslash written last becomes the "#"
      } else {
        *out++ = '\r';
        ++count;
      }
    } else {
      // Written back byte for byte, so the text never grows.
      const size_t n = static_cast<size_t>(in - start);
      std::memmove(out, start, n);
      out += n;
      ++count;
    }
    afterBackslash = c == '\\';
  }
  *out = '\0';
  return count;
}

bool Platform_NeedsByteSwap() { return false; }
