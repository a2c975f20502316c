/*
 * Wraps the DOS calls for drives and directories and sorts their failures into small codes. A
 * failed call is followed at once by DosExtendedError, which gives the cause. ReadDirectory uses
 * the same Pass twice, first to count and then to store, so that the list can be sized in between.
 */
#include "winkit/drives.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/disk.h"

namespace {
constexpr int kAttributeOffset = 21, kNameOffset = 30, kNameField = 13;

// Needs a text that is not empty; both callers test for that first.
int UpperFirst(const std::string& text) {
  return std::toupper(static_cast<unsigned char>(text[0]));
}

// DOS treats the attributes of a search as additions to ordinary files, so taken has to narrow
// down what it returns.
struct Search {
  uint16_t attributes;
  bool (*taken)(uint8_t attribute);
  bool withAttribute;
};

bool Kind(int kind, Search& search) {
  switch (kind) {
    case 1:
      // 23 is 16 + 4 + 2 + 1: a directory that is also system, hidden or read-only fails, while
      // the archive bit is ignored, so 48 passes and 18 does not.
      search = {16, [](uint8_t a) { return (a & 23) == 16; }, false};
      return true;
    case 2:
      search = {0, [](uint8_t a) { return (a & 1) == 0; }, false};
      return true;
    case 3:
      search = {63, [](uint8_t) { return true; }, true};
      return true;
    default:
      return false;
  }
}

std::string EntryName(const uint8_t* dta, bool withAttribute) {
  const char* field = reinterpret_cast<const char*>(dta + kNameOffset);
  std::string name(field, strnlen(field, kNameField));
  // The byte may be 0, so the result must be handled as a std::string, not as a C string.
  if (withAttribute) name.insert(name.begin(), static_cast<char>(dta[kAttributeOffset]));
  return name;
}

// The code for a failed find first.
int FirstFailure() {
  switch (DosExtendedError()) {
    case dos_error::kNoMoreFiles:
      return -2;
    case dos_error::kPathNotFound:
      return -5;
    default:
      return -6;
  }
}

// One pass over the entries: counts them, and stores them when names is
// given (never more than limit). Answers the count or an error code.
int Pass(const Search& search, const std::string& pattern, uint8_t* dta, TextList* names,
         int limit) {
  DosSetDta(dta);
  if (DosFindFirst(pattern, search.attributes) != 0) return FirstFailure();
  int count = 0;
  for (;;) {
    if (search.taken(dta[kAttributeOffset])) {
      ++count;
      if (names && count <= limit) (*names)(count) = EntryName(dta, search.withAttribute);
    }
    // Blanks the name alone; DOS keeps its place in the search in the first bytes of this same
    // buffer, which must survive until DosFindNext.
    std::memset(dta + kNameOffset, ' ', kNameField);
    DosSetDta(dta);
    if (DosFindNext() != 0) break;
  }
  if (DosExtendedError() != dos_error::kNoMoreFiles) return -6;
  return count;
}
}  // namespace

int ChangeDir(const std::string& path) {
  if (DosChangeDirectory(path) == 0) return 0;
  return DosExtendedError() == dos_error::kPathNotFound ? -1 : -2;
}

int SelectDrive(const std::string& drive) {
  if (drive.empty()) return -2;
  int letter = UpperFirst(drive);
  if (letter < 'A' || letter > 'Z') return -2;
  int drives = DosSelectDrive(static_cast<uint8_t>(letter - 'A'));
  // The call answers the number of drives even for a letter that does not exist, so success is
  // judged by the drive now current.
  if (DosGetCurrentDrive() != letter - 'A') return -1;
  return drives;
}

std::string GetCurrentDrive() {
  uint8_t drive = DosGetCurrentDrive();
  if (drive > 25) return "-1";
  return std::string(1, static_cast<char>('A' + drive));
}

std::string GetCurrentDir(const std::string& drive) {
  int number = 0;
  if (!drive.empty()) {
    // DOS counts from 1 for A here, with 0 for the current drive: "C" gives 3.
    number = UpperFirst(drive) - 'A' + 1;
    if (number < 0 || number > 26) return "-1";
  }
  std::string path;
  if (DosGetCurrentDirectory(static_cast<uint8_t>(number), path) != 0)
    return DosExtendedError() == dos_error::kInvalidDrive ? "-2" : "-3";
  // DOS leaves out the leading backslash. With it, a real path cannot be mistaken for one of the
  // error texts.
  return "\\" + path;
}

int ReadDirectory(int kind, const std::string& pattern, TextList& names) {
  Search search;
  if (!Kind(kind, search)) return -1;
  uint8_t dta[kDtaSize] = {};
  int count = Pass(search, pattern, dta, nullptr, 0);
  if (count < 0) return count;
  if (count == 0) return -2;
  names.Redim(1, count);
  // The directory may change between the passes: never more than counted.
  int stored = Pass(search, pattern, dta, &names, count);
  if (stored < 0) return stored;
  // Answers the size of names, which can exceed the number stored if entries vanished between the
  // passes.
  return stored == 0 ? -2 : count;
}
