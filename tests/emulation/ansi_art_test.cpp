// Real ANSI art, drawn by the interpreter and by a reference renderer
// (ansilove, Debian package): the whole 80-column image must be the same,
// colours included. ansilove draws what the interpreter left in the window
// (re-encoded cell by cell) and the art file itself; the two PNG pictures,
// turned into PPM by netpbm's pngtopnm, are compared pixel for pixel.
//
// The art is from the npm package @iniquitybbs/templates 3.0.86 (MIT); see
// art/README.md. A file is given to both up to its end-of-file mark (26),
// where the SAUCE record that describes it starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emulation/ansi.h"
#include "emulation/ansi_fixture.h"
#include "platform/headless.h"

namespace {
constexpr int kCellWidth = 8, kCellHeight = 16, kColumns = 80, kFirstRow = 2, kLastRow = 42;
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour -> ANSI index

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  bool BlackFrom(int row) const {
    for (size_t i = static_cast<size_t>(row) * width * 3; i < rgb.size(); ++i)
      if (rgb[i] != 0) return false;
    return true;
  }
};

// ansilove with bright backgrounds for the blink bit and 8-pixel cells.
Picture Render(const std::string& ansPath) {
  std::string png = ansPath + ".png", ppm = ansPath + ".ppm";
  std::string command = "ansilove -q -i -b 8 -o " + png + " " + ansPath + " >/dev/null 2>&1 && " +
                        "pngtopnm " + png + " >" + ppm + " 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::string data = ReadFile(ppm);
  Picture picture;
  std::istringstream header(data);
  std::string magic;
  int maxValue = 0;
  header >> magic >> picture.width >> picture.height >> maxValue;
  EXPECT_EQ(magic, "P6");
  size_t pixels = static_cast<size_t>(header.tellg()) + 1;
  picture.rgb = data.substr(pixels);
  EXPECT_EQ(picture.rgb.size(), static_cast<size_t>(picture.width) * picture.height * 3);
  return picture;
}

// The window's cells as plain ANSI: every cell with its full rendition.
std::string CellsAsAnsi() {
  std::string out;
  for (int row = kFirstRow; row <= kLastRow; ++row)
    for (int col = 1; col <= kColumns; ++col) {
      uint8_t ch = HeadlessChar(row, col), attr = HeadlessAttr(row, col);
      out += "\x1b[0;" + std::string(attr & 0x08 ? "1;" : "") + (attr & 0x80 ? "5;" : "") +
             std::to_string(30 + kAnsiColour[attr & 7]) + ";" +
             std::to_string(40 + kAnsiColour[(attr >> 4) & 7]) + "m";
      out.push_back(static_cast<char>(ch));
    }
  return out;
}

class AnsiArtTest : public AnsiTest, public ::testing::WithParamInterface<const char*> {};
}  // namespace

TEST_P(AnsiArtTest, SameImageAsTheReferenceRenderer) {
  std::string art = ReadFile(std::string(CLICKDECK_ART_DIR) + "/" + GetParam());
  ASSERT_FALSE(art.empty());
  art = art.substr(0, art.find('\x1a'));
  Write(art);

  for (int row = kFirstRow; row <= kLastRow; ++row)
    for (uint8_t ch : HeadlessRowText(row))
      ASSERT_EQ(std::string("\t\n\r\x1a\x1b").find(static_cast<char>(ch)), std::string::npos)
          << "row " << row << " holds " << int(ch) << ", which the reference takes as a control";
  std::string cells = CellsAsAnsi();
  WriteFile(root_ + "/art.ans", art);
  WriteFile(root_ + "/cells.ans", cells);
  Picture reference = Render(root_ + "/art.ans");
  Picture ours = Render(root_ + "/cells.ans");
  ASSERT_EQ(reference.width, kColumns * kCellWidth);
  ASSERT_EQ(ours.width, reference.width);
  ASSERT_EQ(ours.height, (kLastRow - kFirstRow + 1) * kCellHeight);
  ASSERT_LE(reference.height, ours.height) << "the art must fit the window without scrolling";
  for (int y = 0; y < reference.height; y += kCellHeight)
    for (int x = 0; x < reference.width; x += kCellWidth) {
      bool same = true;
      for (int dy = 0; dy < kCellHeight && same; ++dy) {
        size_t at = (static_cast<size_t>(y + dy) * reference.width + x) * 3;
        same = reference.rgb.compare(at, kCellWidth * 3, ours.rgb, at, kCellWidth * 3) == 0;
      }
      ASSERT_TRUE(same) << "cell at column " << x / kCellWidth + 1 << ", art row "
                        << y / kCellHeight + 1 << " holds "
                        << int(HeadlessChar(y / kCellHeight + kFirstRow, x / kCellWidth + 1))
                        << " attribute "
                        << int(HeadlessAttr(y / kCellHeight + kFirstRow, x / kCellWidth + 1));
    }
  EXPECT_TRUE(ours.BlackFrom(reference.height)) << "below the art the window stays blank";
}

INSTANTIATE_TEST_SUITE_P(BoardScreens, AnsiArtTest,
                         ::testing::Values("pm-iniq.ans", "drm-inq1.ans", "userstat.ans"),
                         [](const auto& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('-') == std::string::npos
                                                     ? name.find('.')
                                                     : name.find('-'));
                         });
