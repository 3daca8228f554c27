// Names each export format allows, made from the run's own names.
#pragma once

#include <string>
#include <vector>

namespace vorlyn {

// Names each format allows, made from the run's own (record names, genome labels): every byte
// a format does not allow in a name becomes "_"; a name so changed that meets another name is
// set apart by uniqueNames. A name the format allows stays as it is. The exporters keep the
// original beside the changed name where the format has a place for it.
//   VCF CHROM and contig IDs: the characters [0-9A-Za-z!#$%&+./:;?@^_|~-] (a comma, "<", ">" or
//   "=" would break the header line that names the contig).
std::vector<std::string> vcfContigNames(const std::vector<std::string>& names);
//   VCF samples and the rows of the core alignment: no blank or control byte.
std::vector<std::string> sampleNames(const std::vector<std::string>& labels);
//   MAF, the genome part of a source "<label>.<record>": no dot either, as readers split the
//   source at its first dot.
std::vector<std::string> mafLabels(const std::vector<std::string>& labels);

}  // namespace vorlyn
