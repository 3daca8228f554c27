/*
 * Turns loaded genomes into one byte string and back: the bases at two bits each, everything else
 * as numbers and texts in a fixed order. writeLayout and writeRecord set that order, and
 * unpackGenomes and readRecord have to take the fields in the same one. The layout bytes of a
 * genome also go into its digest, so a change to what is written there reaches the digests as well
 * as the packed body. Reading checks the range of genomes, the lengths and the end of the body,
 * and throws MalformedBytes where they do not fit.
 */
#include "jobs/genome_pack.h"

#include <array>
#include <bit>
#include <cstdint>

#include "base/byte_codec.h"

namespace vorlyn {

namespace {

// A, C, G, T as 0 to 3, four to a byte from the low bits up; a genome holds no other letter.
constexpr char kBases[4] = {'A', 'C', 'G', 'T'};

// Every byte other than C, G and T gets code 0, the code of A, so only sequences of the four
// capitals come back as they were. ACGTG packs into two bytes: 0 + 1*4 + 2*16 + 3*64 = 228, then 2
// for the last G.
std::string packBases(const std::string& sequence) {
  static const auto codes = [] {
    std::array<std::uint8_t, 256> table{};
    table[static_cast<std::uint8_t>('C')] = 1;
    table[static_cast<std::uint8_t>('G')] = 2;
    table[static_cast<std::uint8_t>('T')] = 3;
    return table;
  }();
  const auto code = [&sequence](std::size_t i) {
    return codes[static_cast<std::uint8_t>(sequence[i])];
  };
  std::string packed((sequence.size() + 3) / 4, '\0');
  std::size_t i = 0;
  // Four bases a byte, whole bytes first.
  for (; i + 4 <= sequence.size(); i += 4) {
    packed[i / 4] = static_cast<char>(code(i) | (code(i + 1) << 2) | (code(i + 2) << 4) |
                                      (code(i + 3) << 6));
  }
  // The one to three bases left over are merged into a last byte that starts as zero, so its
  // unused high bits stay zero and equal sequences give equal bytes.
  for (; i < sequence.size(); ++i) {
    packed[i / 4] = static_cast<char>(static_cast<std::uint8_t>(packed[i / 4]) |
                                      (code(i) << (2 * (i % 4))));
  }
  return packed;
}

void unpackBases(std::string_view packed, std::size_t length, std::string& sequence) {
  // Checked before the resize, so a wrong length can ask for no more than four letters per packed
  // byte present.
  if (packed.size() != (length + 3) / 4) throw MalformedBytes("packed bases of another length");
  sequence.resize(length);
  // Four bases a byte, looked up whole.
  static const auto table = [] {
    // Entry 228 holds A, C, G, T: the lowest two bits give the first letter, the same order in
    // which packBases shifts them in.
    std::array<std::array<char, 4>, 256> quads{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
      for (std::size_t k = 0; k < 4; ++k) quads[byte][k] = kBases[(byte >> (2 * k)) & 3];
    }
    return quads;
  }();
  std::size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    const auto& quad = table[static_cast<std::uint8_t>(packed[i / 4])];
    sequence[i] = quad[0];
    sequence[i + 1] = quad[1];
    sequence[i + 2] = quad[2];
    sequence[i + 3] = quad[3];
  }
  for (; i < length; ++i) {
    sequence[i] = table[static_cast<std::uint8_t>(packed[i / 4])][i % 4];
  }
}

void writeRecord(ByteWriter& out, const SequenceRecord& record) {
  out.text(record.name);
  out.signedNumber(record.start);
  out.signedNumber(record.length);
  out.unsignedNumber(record.reversed ? 1 : 0);
  out.unsignedNumber(record.dropped.size());
  for (const DroppedLetters& run : record.dropped) {
    out.signedNumber(run.before);
    out.signedNumber(run.through);
    out.unsignedNumber(run.count);
    out.unsignedNumber(run.period);
    out.unsignedNumber(run.letters);
  }
}

// Refuses a larger value rather than cutting it down to its low 32 bits, which would pass for a
// valid field.
std::uint32_t smallNumber(ByteReader& in) {
  const std::uint64_t value = in.unsignedNumber();
  if (value > UINT32_MAX) throw MalformedBytes("a record field beyond 32 bits");
  return static_cast<std::uint32_t>(value);
}

// Takes the fields in the order writeRecord puts them; the count of dropped runs comes before the
// runs, so the vector has its size before they are read.
SequenceRecord readRecord(ByteReader& in) {
  SequenceRecord record;
  record.name = std::string(in.text());
  record.start = in.signedNumber();
  record.length = in.signedNumber();
  record.reversed = in.unsignedNumber() != 0;
  record.dropped.resize(in.count());
  for (DroppedLetters& run : record.dropped) {
    run.before = in.signedNumber();
    run.through = in.signedNumber();
    run.count = smallNumber(in);
    run.period = smallNumber(in);
    run.letters = smallNumber(in);
  }
  return record;
}

// Everything of genome k but its bases (of a Framework or of LoadedGenomes).
template <typename Genomes>
void writeLayout(ByteWriter& out, const Genomes& genomes, std::size_t k) {
  out.text(genomes.paths.at(k));
  out.text(genomes.headers.at(k));
  // The percentages travel as the bit patterns of their floats, so they come back exactly, without
  // rounding through decimal text.
  out.unsignedNumber(std::bit_cast<std::uint32_t>(genomes.gcPercentages.at(k)));
  out.unsignedNumber(std::bit_cast<std::uint32_t>(genomes.atPercentages.at(k)));
  out.unsignedNumber(genomes.records.at(k).size());
  for (const SequenceRecord& record : genomes.records[k]) writeRecord(out, record);
}

// One template serves both genome holders, so a genome unpacked from a body can be compared by
// digest with the one that was loaded. The bases go in unpacked, apart from the layout.
template <typename Genomes>
GenomeDigest digestOfGenome(const Genomes& genomes, std::size_t k) {
  ByteWriter layout;
  writeLayout(layout, genomes, k);
  return digestOf(genomes.sequences.at(k), layout.bytes());
}

}  // namespace

GenomeDigest genomeDigest(const Framework& genomes, std::size_t k) {
  return digestOfGenome(genomes, k);
}

GenomeDigest genomeDigest(const LoadedGenomes& genomes, std::size_t k) {
  return digestOfGenome(genomes, k);
}

std::string packGenomes(const Framework& genomes, std::size_t first, std::size_t end) {
  ByteWriter out;
  out.unsignedNumber(first);
  out.unsignedNumber(end);
  for (std::size_t k = first; k < end; ++k) {
    writeLayout(out, genomes, k);
    // The packed size alone does not give the number of bases: 5 and 8 bases both take 2 bytes.
    out.unsignedNumber(genomes.sequences.at(k).size());
    out.text(packBases(genomes.sequences[k]));
  }
  return std::move(out.bytes());
}

// unpackGenomes reaches each of these vectors through at(), so they all need the same count; one
// left shorter would end in std::out_of_range.
LoadedGenomes genomePlaces(std::size_t count) {
  LoadedGenomes genomes;
  genomes.sequences.resize(count);
  genomes.paths.resize(count);
  genomes.headers.resize(count);
  genomes.gcPercentages.resize(count);
  genomes.atPercentages.resize(count);
  genomes.records.resize(count);
  return genomes;
}

// Genomes are filled in one by one, so when a later one throws, the earlier places already hold
// their new contents.
void unpackGenomes(std::string_view body, std::size_t first, std::size_t end,
                   LoadedGenomes& genomes) {
  ByteReader in(body);
  if (in.unsignedNumber() != first || in.unsignedNumber() != end) {
    throw MalformedBytes("other genomes than the file's name says");
  }
  for (std::size_t k = first; k < end; ++k) {
    genomes.paths.at(k) = std::string(in.text());
    genomes.headers.at(k) = std::string(in.text());
    genomes.gcPercentages.at(k) = std::bit_cast<float>(smallNumber(in));
    genomes.atPercentages.at(k) = std::bit_cast<float>(smallNumber(in));
    std::vector<SequenceRecord>& records = genomes.records.at(k);
    records.resize(in.count());
    for (SequenceRecord& record : records) record = readRecord(in);
    const std::uint64_t length = in.unsignedNumber();
    // Tested while still 64 bits wide, before the cast to size_t and before unpackBases rounds the
    // length up to whole bytes.
    if (length > kLongestGenome) throw MalformedBytes("a genome longer than any run reads");
    unpackBases(in.text(), static_cast<std::size_t>(length), genomes.sequences.at(k));
  }
  if (!in.done()) throw MalformedBytes("bytes after the last genome");
}

}  // namespace vorlyn
