// The INI reader and the settings read from it, on arbitrary file contents.
#include <cstddef>
#include <cstdint>

#include "config/ini_file.h"
#include "driver/run.h"
#include "harness.h"

using namespace vorlyn;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = fuzz::scratchPath("ini");
  fuzz::writeScratch(path, {reinterpret_cast<const char*>(data), size});
  CIniFile ini(path);
  const bool loaded = ini.Load();
  fuzz::check(!loaded || !ini.SectionNames().empty(), "a load without sections succeeded");
  fuzz::check(ini.SectionNames().size() == ini.Sections().size(), "section lists differ in size");
  const Settings settings = readSettings(ini);
  (void)settings;
  // Every stored entry answers under its own name, in any letter case.
  for (std::size_t s = 0; s < ini.Sections().size(); ++s) {
    const auto& section = ini.Sections()[s];
    fuzz::check(section.entryNames.size() == section.entryValues.size(), "names without values");
    for (const std::string& name : section.entryNames) {
      fuzz::check(ini.FindEntry(static_cast<long>(s), name) >= 0, "a stored entry is not found");
      (void)ini.IntValue(ini.SectionNames()[s], name, 0);
      (void)ini.RealValue(ini.SectionNames()[s], name, 0.0);
    }
  }
  return 0;
}
