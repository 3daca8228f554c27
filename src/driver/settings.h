// The settings of a run: read from its INI file, or from the in-memory INI the collection
// form makes of its command line; checked, and their warnings said, before any work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/run_record.h"
#include "config/ini_file.h"
#include "driver/command_line.h"
#include "export/export.h"
#include "output/output_set.h"

namespace vorlyn {

struct Settings {
  std::int32_t c = 0;
  std::int32_t d = 0;
  std::int32_t q = 0;
  std::int32_t p = 0;
  std::int32_t doalign = 0;
  std::string anchors;
  std::string mums;
  std::string anchorfile;
  std::int32_t anchorsonly = 0;
  std::string mumfile;
  std::int32_t filter = 0;
  float factor = 0;
  std::int32_t referenceReverse = 0;
  std::size_t queryCount = 0;  // N: the entries of section Query, halved
  ExportSettings exports;      // section [Export]
};

Settings readSettings(const CIniFile& ini);

// A genome the collection form left out, farther from the reference than --max-distance.
struct LeftOutGenome {
  std::string path;
  double distance = 0;  // estimated, substitutions per base
  GenomeFacts facts;    // the file as it was loaded
};

// The settings of a run, checked (and their warnings said) before any work; shared by the run
// and its jobs. collection: made from the collection's command line, not read from a file.
struct RunSettings {
  CIniFile ini;
  Settings settings;
  bool collection = false;
  CommandLine commandLine;  // what the collection form's settings are made from
  double maxDistance = 1;   // the collection form's --max-distance
  // The genomes the collection form left out, farther from the reference than maxDistance.
  std::vector<LeftOutGenome> leftOut;
  // Per genome compared (the reference first), its estimated distance to the reference;
  // kNotEstimated where there is none, empty when the run did not screen its genomes.
  std::vector<double> distances;
};
RunSettings loadRunSettings(const CommandLine& commandLine);

// The files a run reads: the genomes, the INI or the genome lists, the anchor and MUM files.
RunInputs runInputs(const CommandLine& commandLine, const CIniFile& ini, const Settings& settings);

}  // namespace vorlyn
