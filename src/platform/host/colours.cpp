/*
 * Turns text-mode cell attributes into the SGR escape sequences that draw them on the user's
 * terminal. ChooseColourLevel settles once how much colour to use, PenFor decodes an attribute
 * into a Pen, and AppendPenChange writes the difference between two pens, falling back on
 * AppendPen for a full reset. Colour parameters come from tables built on first use, so drawing a
 * cell only copies short strings. Everything is appended to the caller's string; nothing here
 * writes to the terminal.
 */
#include "platform/host/colours.h"

#include <array>
#include <cstring>

namespace {
// VGA colour order (blue, green, cyan, red...) to ANSI order (red, green,
// yellow, blue...).
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Takes 16 to 255 only. From 232 on it is a grey ramp, 8 up to 238; below that a 6x6x6 cube: 110
// is 94 into the cube, digits 2, 3, 4, so {135, 175, 215}.
Rgb Xterm256(int index) {
  if (index >= 232) {
    uint8_t v = static_cast<uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  static constexpr uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  int i = index - 16;
  return {kLevels[i / 36], kLevels[i / 6 % 6], kLevels[i % 6]};
}

const std::array<int, 16>& Vga256() {
  static const std::array<int, 16> table = [] {
    std::array<int, 16> t{};
    for (int i = 0; i < 16; ++i) t[i] = Nearest256(kVgaPalette[i]);
    return t;
  }();
  return table;
}

// Writes bare parameters, without the escape or the final 'm', so that callers can join several.
void BuildColour(std::string& out, ColourLevel level, int colour, bool background) {
  switch (level) {
    case ColourLevel::kTrueColour: {
      const Rgb& c = kVgaPalette[colour];
      out += background ? "48;2;" : "38;2;";
      AppendNumber(out, c.r);
      out.push_back(';');
      AppendNumber(out, c.g);
      out.push_back(';');
      AppendNumber(out, c.b);
      break;
    }
    case ColourLevel::k256:
      out += background ? "48;5;" : "38;5;";
      AppendNumber(out, Vga256()[colour]);
      break;
    case ColourLevel::k16:
      // Bright colours start at 90 and a background adds 10: background 12 is 90 + 10 + kAnsiOf[4]
      // = 101.
      AppendNumber(out, (colour >= 8 ? 90 : 30) + (background ? 10 : 0) + kAnsiOf[colour & 7]);
      break;
    case ColourLevel::kMono:
      break;
  }
}

// The parameters of every colour, made once: frames are built of them.
void AppendColour(std::string& out, ColourLevel level, int colour, bool background) {
  using Table = std::array<std::array<std::array<std::string, 16>, 2>, 4>;
  // Indexed by level, background and colour. The 4 must match the number of ColourLevel values,
  // whose order gives the first index.
  static const Table table = [] {
    Table t;
    for (int l = 0; l < 4; ++l)
      for (int b = 0; b < 2; ++b)
        for (int c = 0; c < 16; ++c) BuildColour(t[l][b][c], static_cast<ColourLevel>(l), c, b);
    return t;
  }();
  out += table[static_cast<int>(level)][background][colour];
}

void Separate(std::string& out, bool& first) {
  if (!first) out.push_back(';');
  first = false;
}
}  // namespace

// Digits come out lowest first and are then appended in reverse. The do loop makes 0 print as "0";
// n must not be negative.
void AppendNumber(std::string& out, int n) {
  char buffer[12];
  int len = 0;
  do {
    buffer[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out.push_back(buffer[--len]);
}

ColourLevel ChooseColourLevel(const std::string& setting, const char* colorTerm,
                              int terminfoColours) {
  if (setting == "truecolor") return ColourLevel::kTrueColour;
  if (setting == "256") return ColourLevel::k256;
  if (setting == "16") return ColourLevel::k16;
  if (setting == "mono") return ColourLevel::kMono;
  // Any other setting, "auto" included, is decided by the terminal, and COLORTERM outranks
  // terminfo.
  if (colorTerm &&
      (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0))
    return ColourLevel::kTrueColour;
  if (terminfoColours >= 256) return ColourLevel::k256;
  // An unknown count (negative) is taken as 16 colours; only a known count below 8 means none.
  if (terminfoColours >= 8 || terminfoColours < 0) return ColourLevel::k16;
  return ColourLevel::kMono;
}

// Least squared RGB distance; on a tie the lower index stays.
int Nearest256(Rgb c) {
  int best = 16, bestDistance = 1 << 30;
  for (int i = 16; i < 256; ++i) {
    Rgb x = Xterm256(i);
    int dr = x.r - c.r, dg = x.g - c.g, db = x.b - c.b;
    int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

Pen PenFor(uint8_t attr, bool blink, bool mono) {
  Pen pen;
  int fg = attr & 0x0F, bg = attr >> 4;
  // Bit 7 is either blink or a bright background. 9Eh is yellow on blue blinking with blink on,
  // and yellow on bright blue without it.
  if (blink) {
    pen.blink = (attr & 0x80) != 0;
    bg &= 7;
  }
  if (!mono) {
    pen.fg = static_cast<int8_t>(fg);
    pen.bg = static_cast<int8_t>(bg);
    return pen;
  }
  // Monochrome adapter rules: 00h invisible, 70h reverse, 01h underline,
  // bit 3 intensity; anything else is normal text.
  int fore = attr & 0x07, back = (attr >> 4) & 0x07;
  // Only the low three bits of each half count, so 08h and 80h are invisible too. The pen's
  // colours keep their defaults here.
  if (fore == 0 && back == 0) {
    pen.invisible = true;
  } else if (fore == 0 && back == 7) {
    pen.reverse = true;
  } else {
    pen.underline = fore == 1 && back == 0;
    pen.bold = (attr & 0x08) != 0;
  }
  return pen;
}

void AppendPen(std::string& out, ColourLevel level, const Pen& pen) {
  out += "\x1b[0";
  // The leading 0 is already written, so each colour needs a semicolon: bold 14 on 1 at 16 colours
  // gives 0;1;93;44.
  bool first = false;
  if (pen.bold) out += ";1";
  if (pen.underline) out += ";4";
  if (pen.blink) out += ";5";
  if (pen.reverse) out += ";7";
  if (pen.invisible) out += ";8";
  if (level != ColourLevel::kMono) {
    Separate(out, first);
    AppendColour(out, level, pen.fg, false);
    Separate(out, first);
    AppendColour(out, level, pen.bg, true);
  }
  out.push_back('m');
}

void AppendPenChange(std::string& out, ColourLevel level, const Pen& from, const Pen& to) {
  if (from == to) return;
  // A changed flag means starting from scratch, as no codes for switching a single flag off are
  // used. Past this point a colour must differ, so the sequence below is never empty, which a
  // terminal would read as a reset.
  if (from.bold != to.bold || from.underline != to.underline || from.blink != to.blink ||
      from.reverse != to.reverse || from.invisible != to.invisible || level == ColourLevel::kMono) {
    AppendPen(out, level, to);
    return;
  }
  out += "\x1b[";
  bool first = true;
  if (from.fg != to.fg) {
    Separate(out, first);
    AppendColour(out, level, to.fg, false);
  }
  if (from.bg != to.bg) {
    Separate(out, first);
    AppendColour(out, level, to.bg, true);
  }
  out.push_back('m');
}
