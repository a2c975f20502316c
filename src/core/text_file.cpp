/*
 * Copies whole texts between strings and DOS handles block by block, as each DOS call counts its
 * bytes in 16 bits.
 */
#include "core/text_file.h"

#include <algorithm>
#include <cstdint>

#include "platform/disk.h"

bool ReadTextFile(const std::string& name, std::string& contents, size_t limit) {
  uint16_t handle = 0;
  if (DosOpen(name, 0, handle) != 0) return false;
  contents.clear();
  char buffer[512];
  uint16_t got = 0;
  bool ok = true;
  // Tested only between blocks: a limit of 1000 lets two full reads of 512 through and gives 1024
  // bytes.
  while (contents.size() < limit) {
    if (DosRead(handle, buffer, sizeof buffer, got) != 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    contents.append(buffer, got);
  }
  DosClose(handle);
  return ok;
}

bool WriteTextFile(const std::string& name, const std::string& contents) {
  uint16_t handle = 0;
  if (DosCreate(name, 0, handle) != 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < contents.size();) {
    uint16_t chunk = static_cast<uint16_t>(std::min<size_t>(contents.size() - done, 4096));
    uint16_t written = 0;
    // DOS reports a full disk as a successful write of fewer bytes, so the count is compared too.
    ok = DosWrite(handle, contents.data() + done, chunk, written) == 0 && written == chunk;
    done += written;
  }
  return DosClose(handle) == 0 && ok;
}

bool NameIsTaken(const std::string& name) {
  return DosFindFirst(name, dos_attr::kHidden | dos_attr::kSystem | dos_attr::kDirectory) == 0;
}
