/*
 * Words a setting for messages, as its command-line option or by section and key, depending on one
 * flag for the whole process. The flag starts off, so nameSettingsByOption must come before the
 * first message that should name options.
 */
#include "base/setting_names.h"

#include <atomic>

namespace vorlyn {
namespace {

std::atomic<bool> namedByOption{false};

const char* optionOf(std::string_view section, std::string_view key) {
  for (const SettingOption& setting : kSettingOptions) {
    if (section == setting.section && key == setting.key) return setting.option;
  }
  return nullptr;
}

}  // namespace

void nameSettingsByOption(bool byOption) { namedByOption = byOption; }

bool settingsNamedByOption() { return namedByOption; }

std::string settingName(std::string_view section, std::string_view key) {
  // A setting missing from the table keeps its section and key even when the flag is on.
  if (const char* option = optionOf(section, key); option != nullptr && namedByOption) {
    return option;
  }
  return std::string(key) + " in section " + std::string(section);
}

std::string settingPath(std::string_view section, std::string_view key) {
  if (const char* option = optionOf(section, key); option != nullptr && namedByOption) {
    return option;
  }
  return std::string(section) + "/" + std::string(key);
}

}  // namespace vorlyn
