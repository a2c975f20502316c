/*
 * Saves the displayed screen as a 16-colour PNG and announces the outcome on the top row.
 * ScreenDumpAndTell has SaveScreenDump read video memory, render it through Picture and try
 * numbered names with WritePng, then stores the message and its end time in g. ApplyNotice and
 * NoticeMillisLeft read g against the time they are given; nothing clears it, the notice simply
 * runs out.
 */
#include "platform/console/screen_dump.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/console/picture.h"
#include "platform/console/vga_palette.h"
#include "platform/keyboard.h"
#include "platform/timer.h"

namespace {
constexpr uint64_t kNoticeMicros = 4000000;
constexpr uint8_t kNoticeAttr = 0x1E;  // yellow on blue

struct Notice {
  std::string text;
  uint64_t until = 0;
};
Notice g;

// Owns the libpng structures and the stream, and releases them on every return from WritePng once
// it is constructed.
struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  FILE* file = nullptr;
  ~PngWriter() {
    png_destroy_write_struct(&png, &info);
    if (file) std::fclose(file);
  }
};

// libpng must not get control back after an error, so this stores the message in the caller's
// string and jumps to the setjmp in WriteRows.
void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: nothing here may need a destructor
// between the setjmp and the end.
bool WriteRows(PngWriter& w, const uint8_t* pixels, int width, int height, std::string& error) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_init_io(w.png, w.file);
  png_set_IHDR(w.png, w.info, width, height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = {kVgaPalette[i].r, kVgaPalette[i].g, kVgaPalette[i].b};
  png_set_PLTE(w.png, w.info, palette, 16);
  png_write_info(w.png, w.info);
  // The rows hold one pixel per byte, while the file has 4 bits per pixel; libpng packs them, so
  // pixels 14 and 1 become the byte 0xE1.
  png_set_packing(w.png);
  for (int y = 0; y < height; ++y)
    png_write_row(w.png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width));
  png_write_end(w.png, w.info);
  // Data may still sit in the stdio buffer, so a full disk can first show up here.
  if (std::fflush(w.file) != 0 || std::ferror(w.file)) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}
}  // namespace

bool IsScreenDumpKey(const std::string& key) {
  return key == ExtendedKey(scan::kF12);
}

bool WritePng(const std::string& path, const uint8_t* pixels, int width, int height,
              std::string& error) {
  // O_EXCL makes the open fail with EEXIST if the name is there, even as a dangling link.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  PngWriter w;
  w.file = fdopen(fd, "wb");
  if (!w.file) {
    error = std::strerror(errno);
    // No stream took over the descriptor, so the destructor will not close it.
    close(fd);
    unlink(path.c_str());
    return false;
  }
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  if (w.png) w.info = png_create_info_struct(w.png);
  bool ok = w.png && w.info && WriteRows(w, pixels, width, height, error);
  // The stream is closed even after a failure, but the close sets the message only if all went
  // well before, so the first error is kept.
  if (std::fclose(w.file) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  // Keeps the destructor from closing the stream a second time.
  w.file = nullptr;
  if (!ok) unlink(path.c_str());
  return ok;
}

bool SaveScreenDump(const std::string& directory, std::string& path, std::string& error) {
  ScreenImage image;
  ScreenFromVideo(false, image);
  // The picture as it shows with everything that blinks visible.
  static Picture picture;
  std::vector<PixelRect> changed;
  picture.Invalidate();
  picture.Update(image, true, true, changed);
  for (int n = 0; n < 10000; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "CD%04d.PNG", n);
    path = directory + "/" + name;
    struct stat st {};
    // lstat sees a dangling link as taken. Other failures, such as a missing directory, go on to
    // WritePng, which reports them.
    if (lstat(path.c_str(), &st) == 0) continue;  // taken, whatever it is
    if (WritePng(path, picture.Pixels(), kPictureWidth, kPictureHeight, error)) return true;
    if (errno != EEXIST) return false;  // made meanwhile: the next name
  }
  error = "CD0000.PNG to CD9999.PNG are all taken";
  return false;
}

void ScreenDumpAndTell() {
  char buffer[4096];
  std::string directory = getcwd(buffer, sizeof buffer) ? buffer : ".";
  std::string path, error;
  g.text = SaveScreenDump(directory, path, error) ? " Screen saved as " + path + " "
                                                  : " Screen not saved: " + error + " ";
  // Counted from after the save, so a slow disk does not shorten the notice.
  g.until = PlatformMicros() + kNoticeMicros;
}

void ApplyNotice(ScreenImage& image, uint64_t nowMicros) {
  if (g.text.empty() || nowMicros >= g.until) return;
  int columns = image.columns;
  // Text wider than the screen loses its end; shorter text is centred, so 30 characters in 80
  // columns start at column 25.
  std::string text = g.text.substr(0, static_cast<size_t>(columns));
  int start = (columns - static_cast<int>(text.size())) / 2;
  for (size_t i = 0; i < text.size(); ++i) {
    int at = 2 * (start + static_cast<int>(i));
    image.cells[at] = static_cast<uint8_t>(text[i]);
    image.cells[at + 1] = kNoticeAttr;
  }
}

int NoticeMillisLeft(uint64_t nowMicros) {
  if (g.text.empty() || nowMicros >= g.until) return -1;
  // Rounds up so that a wait of this length does not end before the notice does: 1500 microseconds
  // left give 2.
  return static_cast<int>((g.until - nowMicros + 999) / 1000);
}
