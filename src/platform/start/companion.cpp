/*
 * Publishes the loaded settings, then starts the disk service in the current directory, or in /
 * when getcwd fails.
 */
#include "platform/companion.h"

#include <unistd.h>

#include "platform/dos/disk_internal.h"
#include "platform/settings.h"

bool CompanionStart(std::string& error) {
  Settings settings;
  if (!LoadSettings(settings, error)) return false;
  SetPlatformSettings(settings);
  char buffer[4096];
  DiskStart(settings, getcwd(buffer, sizeof buffer) ? buffer : "/");
  return true;
}
