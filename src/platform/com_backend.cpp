/*
 * Makes the scripted serial backend for the setting "script" in headless runs; any other
 * combination gets a null pointer.
 */
#include "platform/com_backend.h"

#include "platform/script_backend.h"

std::unique_ptr<ComBackend> MakeComBackend(const std::string& setting, int, const Settings&,
                                           bool headless) {
  if (setting == "script") return headless ? std::make_unique<ScriptBackend>() : nullptr;
  return nullptr;
}

ScriptBackend* AsScript(ComBackend* backend) {
  return dynamic_cast<ScriptBackend*>(backend);
}
