/*
 * Builds each page of the board as one string of control bytes, CP437 characters and text, which
 * the caller then sends. Small helpers give the colour, cursor and clear sequences, and the page
 * functions join them, so the order of appending is the order in which the terminal acts.
 * Positions are absolute and counted from 1, while a colour stays in force until the next change.
 * AvatarScreen draws with AVATAR commands instead of escape sequences. Nothing is kept between
 * calls.
 */
#include "screens.h"

#include <cstdio>

namespace {
// CP437 characters used by the art.
constexpr char kFull = '\xDB', kMedium = '\xB1', kLight = '\xB0', kDark = '\xB2';
constexpr char kBullet = '\xFE', kDot = '\xF9', kLineH = '\xC4', kLineV = '\xB3';
constexpr char kDblH = '\xCD', kDblV = '\xBA';
constexpr char kDblTL = '\xC9', kDblTR = '\xBB', kDblBL = '\xC8', kDblBR = '\xBC';
constexpr char kTL = '\xDA', kTR = '\xBF', kBL = '\xC0', kBR = '\xD9';

const std::string kEsc = "\x1b[";

// Attributes add up until a 0 resets them, so dim colours are written as "0;33": a bare "33" after
// "1;33" would stay bright.
std::string Sgr(const std::string& codes) {
  return kEsc + codes + "m";
}
std::string At(int row, int column) {
  return kEsc + std::to_string(row) + ";" + std::to_string(column) + "H";
}
// The colours are reset first, since many terminals fill the erased window with the current
// background. The cursor is sent home because erasing need not move it.
std::string Clear() {
  return Sgr("0") + kEsc + "2J" + At(1, 1);
}
// A count of zero or less gives an empty string; without the test a negative one would become a
// huge size_t.
std::string Repeat(char c, int n) {
  return std::string(size_t(n > 0 ? n : 0), c);
}

// Our own 5x5 block letters for the banner.
struct BlockLetter {
  char ch;
  // Banner reads columns 0 to 4 of each row without looking at the length, so each string needs
  // five characters. '#' is ink.
  const char* rows[5];
};
// Holds just the letters of the banner's word. A character not found here would leave a blank cell
// in the banner.
const BlockLetter kLetters[] = {
    {'C', {" ####", "#    ", "#    ", "#    ", " ####"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#####"}},
    {'I', {"#####", "  #  ", "  #  ", "  #  ", "#####"}},
    {'K', {"#   #", "#  # ", "###  ", "#  # ", "#   #"}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#### ", "#    ", "#####"}},
};

// "CLICKDECK" in block letters with a shaded shadow, placed row by row with
// cursor positioning and skipped gaps (cursor forward).
std::string Banner(int top, int left) {
  const std::string word = "CLICKDECK";
  // Five columns of ink and one of gap for each letter: nine letters make 54. The grid gets one
  // more row and column, so that the shadow of the last ones has a place.
  const int width = int(word.size()) * 6;
  std::vector<std::string> grid(6, std::string(size_t(width + 1), ' '));
  for (size_t i = 0; i < word.size(); ++i)
    for (const BlockLetter& l : kLetters)
      if (l.ch == word[i])
        for (int r = 0; r < 5; ++r)
          for (int c = 0; c < 5; ++c)
            if (l.rows[r][c] == '#') grid[size_t(r)][i * 6 + size_t(c)] = '#';
  // Each ink cell shades the cell one down and one right if that is blank. The letters must be
  // complete before this pass, or ink drawn later would cover shadow; an 's' is not '#', so a
  // shadow casts none itself.
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < width; ++c)
      if (grid[size_t(r)][size_t(c)] == '#' && grid[size_t(r) + 1][size_t(c) + 1] == ' ')
        grid[size_t(r) + 1][size_t(c) + 1] = 's';
  const char* rowColour[5] = {"1;33", "0;33", "1;31", "0;31", "0;35"};
  std::string out;
  for (int r = 0; r < 6; ++r) {
    out += At(top + r, left);
    // Zero equals no cell value, so the first drawn cell of each row sends its colour again.
    char current = 0;
    int gap = 0;
    for (int c = 0; c <= width; ++c) {
      char cell = grid[size_t(r)][size_t(c)];
      if (cell == ' ') {
        ++gap;
        continue;
      }
      // Blanks are jumped over, not printed, so what lies beneath stays. The top row of K, "#
      // #", becomes a block, ESC [ 3 C and a block.
      if (gap > 0) out += kEsc + std::to_string(gap) + "C";
      gap = 0;
      if (cell != current) out += Sgr(cell == '#' ? rowColour[r < 5 ? r : 4] : "1;30");
      current = cell;
      out += cell == '#' ? kFull : kLight;
    }
  }
  return out;
}

// The width includes both side lines, and the box takes lines.size() + 2 rows. Text is neither cut
// nor padded and is written after the sides: at width 56, more than 53 visible characters would
// run over the right line.
std::string DoubleBox(int top, int left, int width, const std::vector<std::string>& lines,
                      const std::string& frameColour) {
  std::string out = Sgr(frameColour) + At(top, left) + kDblTL + Repeat(kDblH, width - 2) + kDblTR;
  for (size_t i = 0; i < lines.size(); ++i)
    out += Sgr(frameColour) + At(top + 1 + int(i), left) + kDblV +
           At(top + 1 + int(i), left + width - 1) + kDblV + At(top + 1 + int(i), left + 2) +
           lines[i];
  out += Sgr(frameColour) + At(top + 1 + int(lines.size()), left) + kDblBL +
         Repeat(kDblH, width - 2) + kDblBR;
  return out;
}

// From row top come the title, six items, the bottom line and, two rows lower, the prompt: with
// top 20 the prompt is on row 29. The cursor must stay behind the prompt, so this goes last on a
// page. The items are only text; Caller::Run decides what a key does.
std::string MenuBox(int top) {
  struct Item {
    char key;
    const char* text;
  };
  const Item items[] = {{'W', "Welcome screen"}, {'A', "AVATAR screen"},
                        {'M', "ANSI music"},     {'C', "Cursor position report"},
                        {'F', "File area"},      {'G', "Goodbye (hang up)"}};
  const int left = 22, width = 36;
  // The title line has to come out at width: two corners, one line character and the 11 characters
  // of the title make 14, and the rest is filled.
  std::string out = Sgr("0;36") + At(top, left) + kTL + kLineH + Sgr("1;37") + " Main menu " +
                    Sgr("0;36") + Repeat(kLineH, width - 14) + kTR;
  int row = top + 1;
  for (const Item& item : items) {
    out += Sgr("0;36") + At(row, left) + kLineV + At(row, left + width - 1) + kLineV;
    out += At(row, left + 3) + Sgr("1;34") + "[" + Sgr("1;33") + item.key + Sgr("1;34") + "] " +
           Sgr("0;37") + item.text;
    ++row;
  }
  out += Sgr("0;36") + At(row, left) + kBL + Repeat(kLineH, width - 2) + kBR;
  out += At(row + 2, left) + Sgr("1;37") + "Your choice: ";
  return out;
}

// Parameters follow the command as raw bytes, not as decimal text as in ANSI, so each must fit in
// one byte.
std::string Avatar(char command) {
  return std::string("\x16") + command;
}
// The attribute is a PC text attribute byte: foreground in the low four bits, background above.
// 0x1F is bright white on blue.
std::string AvatarAttr(int attribute) {
  return Avatar('\x01') + char(attribute);
}
std::string AvatarLocate(int row, int column) {
  return Avatar('\x08') + char(row) + char(column);
}
// Takes three bytes whatever the count, which can be 255 at most.
std::string AvatarRun(char c, int count) {
  return std::string("\x19") + c + char(count);
}
}  // namespace

std::string Line(int row, const std::string& text) {
  return At(row, 1) + text;
}

// The parts sit on fixed rows and must not grow into each other: banner 2 to 7, title 9, cable 10,
// box 11 to 16, colour bars 17, menu from 20.
std::string WelcomeScreen(const CallerInfo& caller) {
  std::string out = Clear();
  // A scatter of stars around the banner, placed by save/restore and moves.
  out += Sgr("0;37") + kEsc + "s";
  const int stars[][2] = {{1, 4}, {2, 72}, {3, 9}, {5, 75}, {6, 3}, {1, 60}, {7, 70}, {4, 1}};
  // The absolute move after the restore decides the place. An odd column gets a dot, an even one
  // an asterisk.
  for (const auto& s : stars) out += kEsc + "u" + At(s[0], s[1]) + (s[1] % 2 ? kDot : '*');
  out += Banner(2, 13);

  out += At(9, 22) + Sgr("1;36") + "D E M O    B U L L E T I N    B O A R D";
  // The phone line: a cable with a modem at each end.
  out +=
      At(10, 12) + Sgr("1;32") + kBullet + Sgr("0;32") + Repeat(kLineH, 52) + Sgr("1;32") + kBullet;

  char node[64];
  std::snprintf(node, sizeof node, "Node %d of %d", caller.node, caller.nodes);
  std::vector<std::string> lines = {
      Sgr("1;37") + "Welcome to the Clickdeck Demo BBS!",
      Sgr("0;37") + "A small board of our own for trying the terminal:",
      Sgr("0;37") + "pictures, AVATAR, music, a cursor report, ZMODEM.",
      Sgr("0;33") + node + Sgr("0;37") + "        Telnet binary mode: " +
          (caller.binary ? Sgr("1;32") + "on" : Sgr("1;31") + "off"),
  };
  out += DoubleBox(11, 12, 56, lines, "1;34");

  // The sixteen colours as shaded bars.
  out += At(17, 12);
  const char shades[4] = {kLight, kMedium, kDark, kFull};
  // Eight colours, dim and bright, at four columns each fill columns 12 to 75. Colour 1 in bright
  // is "1;31;40", and the modulo wraps the shades, so colour 3 starts with the full block and goes
  // on with the light one.
  for (int colour = 0; colour < 8; ++colour)
    for (int bright = 0; bright < 2; ++bright) {
      out += Sgr(std::string(bright ? "1;" : "0;") + std::to_string(30 + colour) + ";40");
      out += shades[colour % 4];
      out += shades[(colour + 1) % 4];
      out += kFull;
      out += ' ';
    }
  out += Sgr("0");
  return out + MenuBox(20);
}

std::string MenuScreen() {
  return Clear() + At(2, 22) + Sgr("1;33") + "Clickdeck Demo BBS" + Sgr("0;36") + "  " +
         Repeat(kLineH, 16) + MenuBox(4);
}

std::string AvatarScreen() {
  std::string out = "\x0c";  // clear screen
  out += AvatarAttr(0x1F) + AvatarLocate(3, 1) + AvatarRun(' ', 79);
  out += AvatarLocate(3, 19) + "AVATAR/0+ screen of the Clickdeck Demo BBS";
  out += AvatarAttr(0x0E) + AvatarLocate(5, 4) + "Colours set with ^V^A, runs drawn with ^Y:";
  for (int colour = 1; colour < 16; ++colour) {
    // The samples stand five columns apart, colour 1 at column 4 and colour 15 at column 74.
    out += AvatarAttr(colour) + AvatarLocate(7, 4 + (colour - 1) * 5) + AvatarRun(kFull, 4);
    out += AvatarLocate(8, 4 + (colour - 1) * 5) + AvatarRun('\xDF', 4);
  }
  out += AvatarAttr(0x0B) + AvatarLocate(10, 4) +
         "A box filled with ^V^M, its inside cleared with ^V^L:";
  // The fill covers 5 rows by 30 columns from row 12, column 6. The clear takes 3 by 26 from row
  // 13, column 8, which leaves a frame one row high and two columns wide.
  out += AvatarLocate(12, 6) + Avatar('\x0D') + char(0x4E) + kMedium + char(5) + char(30);
  out += AvatarLocate(13, 8) + Avatar('\x0C') + char(0x70) + char(3) + char(26);
  out += AvatarAttr(0x70) + AvatarLocate(14, 11) + "Cleared with ^V^L";
  out += AvatarAttr(0x0A) + AvatarLocate(12, 42) + "A pattern repeated with ^V^Y:";
  std::string pattern = AvatarAttr(0x0C) + kBullet + AvatarAttr(0x09) + kBullet;
  // The length byte counts the colour commands too: two attributes of three bytes and two bullets
  // make 8. The last byte repeats that 8 times, giving 16 bullets.
  out += AvatarLocate(14, 42) + Avatar('\x19') + char(pattern.size()) + pattern + char(8);
  out += AvatarAttr(0x0D) + AvatarLocate(16, 42) + "Steps: ";
  // Printing a letter moves the cursor right and the command moves it down, so the word descends
  // from row 16 to row 21.
  for (char c : std::string("STAIRS")) out += std::string(1, c) + Avatar('\x04');
  out += AvatarAttr(0x07) + AvatarLocate(23, 1) + Avatar('\x07');
  return out;
}

// The visible notes and the tune are separate strings and have to be changed together. Byte 14
// ends the tune; without it the terminal could take the text that follows as notes.
std::string MusicScreen() {
  return Clear() + At(2, 4) + Sgr("1;35") + "ANSI music" + At(4, 4) + Sgr("0;37") +
         "A short tune, sent as ESC [ M F ... and byte 14:" + At(6, 8) + Sgr("1;33") +
         "T120 O3 L8 C D E F G P8 G F E D L4 C" + Sgr("0;37") + "\x1b[MFT120O3L8CDEFGP8GFEDL4C\x0e";
}

// The request goes last, right after the cursor is placed, because the terminal reports where the
// cursor is when it reads it.
std::string CprQuestion() {
  return Clear() + At(2, 4) + Sgr("1;32") + "Cursor position report" + Sgr("0;37") + At(4, 4) +
         "The board puts the cursor at row " + std::to_string(kCprRow) + ", column " +
         std::to_string(kCprColumn) + " of your window" + At(5, 4) +
         "and asks your terminal where it is (ESC [ 6 n)." + At(kCprRow, kCprColumn) + kEsc + "6n";
}

std::string CprAnswer(const std::string& reply) {
  if (reply.empty())
    return At(14, 4) + Sgr("1;31") + "No answer came from your terminal." + Sgr("0;37");
  std::string shown;
  // Unsigned, so that a byte such as 0x9B is printed as <9B>; a negative char would be widened and
  // give more digits.
  for (unsigned char c : reply) {
    if (c == 27) {
      shown += "ESC ";
    } else if (c >= 32 && c < 127) {
      shown += char(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      shown += hex;
    }
  }
  // A number that cannot be read from the reply stays 0 on the screen.
  int row = 0, column = 0;
  std::sscanf(reply.c_str(), "\x1b[%d;%dR", &row, &column);
  return At(14, 4) + Sgr("0;37") + "Your terminal answered: " + Sgr("1;33") + shown + Sgr("0;37") +
         At(15, 4) + "That is row " + std::to_string(row) + ", column " + std::to_string(column) +
         " of your screen.";
}

std::string FileAreaScreen(const std::vector<FileEntry>& files, bool uploads) {
  std::string out = Clear() + At(2, 4) + Sgr("1;36") + "File area" + Sgr("0;36") + "  " +
                    Repeat(kLineH, 30) + At(4, 4) + Sgr("0;37") + "Files to download:";
  // The rows below follow the length of the list: three files take rows 6 to 8, [D] comes on row
  // 10, and without uploads [Q] moves up by one.
  int row = 6;
  if (files.empty()) out += At(row++, 6) + "(none)";
  for (size_t i = 0; i < files.size(); ++i) {
    char entry[96];
    // Names are cut or padded to 40 characters so that the sizes line up; this touches only the
    // display, not the name used for the transfer.
    std::snprintf(entry, sizeof entry, "%-40.40s %10lld bytes", files[i].name.c_str(),
                  files[i].size);
    out += At(row++, 6) + Sgr("1;33") + std::to_string(i + 1) + Sgr("0;37") + "  " + entry;
  }
  row += 1;
  out += At(row++, 4) + Sgr("1;34") + "[" + Sgr("1;33") + "D" + Sgr("1;34") + "] " + Sgr("0;37") +
         "Download a file with ZMODEM";
  if (uploads)
    out += At(row++, 4) + Sgr("1;34") + "[" + Sgr("1;33") + "U" + Sgr("1;34") + "] " + Sgr("0;37") +
           "Upload a file with ZMODEM";
  out += At(row++, 4) + Sgr("1;34") + "[" + Sgr("1;33") + "Q" + Sgr("1;34") + "] " + Sgr("0;37") +
         "Back to the main menu";
  out += At(row + 1, 4) + Sgr("1;37") + "Your choice: ";
  return out;
}

// Opens with an ANSI move and colour, so it can be appended to the AVATAR page as well.
std::string PressAnyKey() {
  return At(30, 4) + Sgr("1;37") + "Press any key for the menu." + Sgr("0;37");
}

std::string BusyScreen() {
  return "\r\nAll lines of the Clickdeck Demo BBS are busy. Please call again later.\r\n";
}

std::string GoodbyeScreen() {
  return Clear() + At(2, 4) + Sgr("1;33") + "Thanks for calling the Clickdeck Demo BBS. Goodbye!" +
         Sgr("0") + "\r\n";
}
