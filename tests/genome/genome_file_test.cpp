// Genome records and gzip-compressed genome files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unordered_set>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include <isa-l/crc.h>

#include "base/fatal.h"
#include "genome/genome.h"
#include "genome/genome_file.h"
#include "support/temp_dir.h"

namespace vorlyn {
namespace {

using vorlyn::testing::readFile;
using vorlyn::testing::TempDir;

// The ini is filled in memory with a single Reference entry and the query count is 0, so the
// result holds one genome and callers can read it with front().
LoadedGenomes loadReference(const std::string& path, bool reversed) {
  CIniFile ini("unused");
  ini.SetEntry("Reference", "file", path);
  return loadGenomes(ini, 0, reversed);
}

// gzip compresses the file; with cutAt > 0 the file is compressed as two members, cut there.
std::string gzipped(const TempDir& dir, const std::string& name, const std::string& text,
                    std::size_t cutAt = 0) {
  // The uncompressed copy stays next to the packed file under another name, because both forms of
  // the command below read it from disk.
  const std::string plain = dir.write(name + ".plain", text);
  const std::string packed = dir.file(name);
  std::string command;
  if (cutAt == 0) {
    command = "gzip -c '" + plain + "' > '" + packed + "'";
  } else {
    // tail counts bytes from 1, hence the + 1: with cutAt 3, head passes on bytes 1 to 3 and tail
    // starts at byte 4, so no byte is lost or doubled. The second member is appended with >> and
    // packed at another level; gzip readers treat the two as one stream.
    command = "head -c " + std::to_string(cutAt) + " '" + plain + "' | gzip -c > '" + packed +
              "' && tail -c +" + std::to_string(cutAt + 1) + " '" + plain + "' | gzip -1 -c >> '" +
              packed + "'";
  }
  // A nonzero status from the shell marks the test failed but does not stop it, so a load that
  // follows may report a second failure.
  EXPECT_EQ(std::system(command.c_str()), 0);
  return packed;
}

// Loads a file that must fail and joins both texts of the error with " | ", so that a test can
// search for a part or compare the whole. Exceptions of another type pass through to the test
// framework.
std::string diagnosticOf(const std::string& path) {
  try {
    loadReference(path, false);
  } catch (const FatalError& error) {
    EXPECT_EQ(error.status, 1);
    return error.consoleLine + " | " + error.diagnostic;
  }
  // Reached only when the load returned normally. The empty string handed back then fails the
  // callers' own text checks as well.
  ADD_FAILURE() << "the load did not fail";
  return {};
}

// One row of the table below. The expected records stand in stored order, which for a reversed
// genome is the opposite of file order, and their starts and lengths count kept bases, not file
// bytes.
struct RecordCase {
  const char* name;
  std::string text;
  bool reversed;
  std::vector<SequenceRecord> records;
};

TEST(GenomeRecords, NamesAndExtents) {
  // A made-up name uses the record's place counted from 1: a nameless first record becomes
  // record1, and a second "c" in third place becomes c_3, not c_2. If that name is taken, a
  // further number follows: the fifth record "x" would be x_5, which the file already gives, so it
  // becomes x_5_2. Records without bases keep their entry with length 0.
  const std::vector<RecordCase> cases = {
      {"one record", ">chr1 a chromosome\nACGT\n", false, {{"chr1", 0, 4, false}}},
      {"three records", ">c1\nAC\n>c2 x\nGGG\n>c3\nT\n", false,
       {{"c1", 0, 2, false}, {"c2", 2, 3, false}, {"c3", 5, 1, false}}},
      {"header without >", "plain title\nACGT\n", false, {{"plain", 0, 4, false}}},
      {"blanks before the name", ">  spaced name\nAC\n>\tc2\nGT\n", false,
       {{"spaced", 0, 2, false}, {"c2", 2, 2, false}}},
      {"windows line ends", ">c1\r\nAC\r\n>c2\r\nGT\r\n", false,
       {{"c1", 0, 2, false}, {"c2", 2, 2, false}}},
      {"carriage returns alone", ">c1 x\rAC\r>c2\rGT\r", false,
       {{"c1", 0, 2, false}, {"c2", 2, 2, false}}},
      {"a byte order mark", "\xEF\xBB\xBF>c1\nAC\n>c2\nGT\n", false,
       {{"c1", 0, 2, false}, {"c2", 2, 2, false}}},
      {"an empty record keeps its place", ">c1\nAC\n>empty\n>c3\nGT\n", false,
       {{"c1", 0, 2, false}, {"empty", 2, 0, false}, {"c3", 2, 2, false}}},
      {"nameless and repeated names", ">\nAC\n>c\nG\n>c\nT\n", false,
       {{"record1", 0, 2, false}, {"c", 2, 1, false}, {"c_3", 3, 1, false}}},
      // A made-up name never takes one the file gives, earlier or later.
      {"made-up names keep apart from given ones",
       ">record2\nA\n>\nC\n>x\nG\n>x_5\nT\n>x\nA\n", false,
       {{"record2", 0, 1, false}, {"record2_2", 1, 1, false}, {"x", 2, 1, false},
        {"x_5", 3, 1, false}, {"x_5_2", 4, 1, false}}},
      {"a repeated name whose numbered form a later record has", ">x\nA\n>x\nC\n>x_2\nG\n",
       false, {{"x", 0, 1, false}, {"x_2_2", 1, 1, false}, {"x_2", 2, 1, false}}},
      {"only letters that are bases count", ">c1\nANNC\n>c2\nRGY\n", false,
       {{"c1", 0, 2, false}, {"c2", 2, 1, false}}},
      // Reversed: the last record comes first in the stored sequence.
      {"reversed genome", ">c1\nAAC\n>c2\nG\n>c3\nTT\n", true,
       {{"c3", 0, 2, true}, {"c2", 2, 1, true}, {"c1", 3, 3, true}}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    // Files with several records make the loader write a warning, so stderr is captured around the
    // call to keep it out of the test output.
    const LoadedGenomes loaded = loadReference(dir.write("genome.fa", c.text), c.reversed);
    ::testing::internal::GetCapturedStderr();
    // This must stop the test on failure, since front() on an empty vector is undefined; the size
    // check on the records guards the indexing below in the same way.
    ASSERT_EQ(loaded.records.size(), 1u);
    const auto& records = loaded.records.front();
    ASSERT_EQ(records.size(), c.records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
      EXPECT_EQ(records[k].name, c.records[k].name) << k;
      EXPECT_EQ(records[k].start, c.records[k].start) << k;
      EXPECT_EQ(records[k].length, c.records[k].length) << k;
      EXPECT_EQ(records[k].reversed, c.records[k].reversed) << k;
    }
  }
}

// Naming is linear in the record count: a few name lookups per record, however many records
// there are and however their names repeat, where a walk over the earlier names would compare
// each with all of them.
TEST(GenomeRecords, NamingComparesAboutOneNamePerRecord) {
  // Large enough to tell the two growth rates apart: comparing each name with all earlier ones
  // would take 20000 * 19999 / 2, about 200 million steps, against the 80000 allowed below.
  constexpr std::size_t kRecords = 20000;
  // The three kinds cover names that need no change, one name that all but the first record must
  // have altered, and a mix where even places have no name at all and need a made-up one.
  const std::vector<std::pair<const char*, std::function<std::string(std::size_t)>>> kinds = {
      {"distinct names", [](std::size_t k) { return "contig" + std::to_string(k); }},
      {"one name for all", [](std::size_t) { return std::string("x"); }},
      {"every other nameless", [](std::size_t k) { return k % 2 == 0 ? std::string() : std::string("c").append(std::to_string(k)); }},
  };
  for (const auto& [kind, nameOf] : kinds) {
    SCOPED_TRACE(kind);
    std::vector<SequenceRecord> records;
    records.reserve(kRecords);
    // Start and length stay 0 because this test looks at names alone.
    for (std::size_t k = 0; k < kRecords; ++k) records.push_back({nameOf(k), 0, 0});
    // The records are renamed in place and the returned count of comparisons is checked. Counting
    // work instead of measuring time keeps the result independent of the machine's speed.
    EXPECT_LE(nameRecords(records), 4 * kRecords);
    std::unordered_set<std::string> names;
    for (const SequenceRecord& record : records) names.insert(record.name);
    // A set keeps one copy of equal names, so its size reaches the record count only if no two
    // records share a name.
    EXPECT_EQ(names.size(), kRecords);
  }
}

// Random multi-record files: the records tile the stored sequence, and each one holds exactly
// the bases of its part of the file (reverse-complemented in place for a reversed genome).
TEST(GenomeRecords, RecordsTileTheSequenceOnRandomFiles) {
  // The fixed seed repeats the same files on each run, so a failing round can be reproduced.
  std::mt19937 random(3);
  TempDir dir;
  for (int round = 0; round < 200; ++round) {
    const int recordCount = std::uniform_int_distribution<int>(1, 5)(random);
    std::string text;
    std::vector<std::string> bases;
    for (int k = 0; k < recordCount; ++k) {
      text += ">r" + std::to_string(k) + " note\n";
      std::string record;
      const int length = std::uniform_int_distribution<int>(0, 300)(random);
      for (int i = 0; i < length; ++i) {
        // The ten letters match the index range 0 to 9. There is no ">" among them, so a random
        // line feed can break a record into lines but cannot start a new one.
        const char letter = "ACGTNacgt\n"[std::uniform_int_distribution<int>(0, 9)(random)];
        text += letter;
        if (letter != 'N' && letter != '\n') record += static_cast<char>(std::toupper(letter));
      }
      // Ends the last line of the record. Without it the next ">" could stand inside a line, and
      // the header after it would be read as sequence.
      text += '\n';
      bases.push_back(record);
    }
    std::string all;
    for (const auto& record : bases) all += record;
    // A file without a single base makes the load fail, so such a round is skipped. Single records
    // with no bases stay in the test as long as another record has some.
    if (all.empty()) continue;
    const bool reversed = round % 2 == 1;
    ::testing::internal::CaptureStderr();
    const LoadedGenomes loaded = loadReference(dir.write("random.fa", text), reversed);
    ::testing::internal::GetCapturedStderr();
    const std::string& sequence = loaded.sequences.front();
    const auto& records = loaded.records.front();
    ASSERT_EQ(records.size(), bases.size());
    // Where the next record has to start. Adding up the lengths as the loop goes on checks that
    // there is neither a gap nor an overlap between neighbours.
    std::int64_t next = 0;
    for (std::size_t k = 0; k < records.size(); ++k) {
      // Maps a stored place to the place in the file: with three reversed records, stored record 0
      // is file record 2 and stored record 2 is file record 0.
      const std::size_t fileIndex = reversed ? records.size() - 1 - k : k;
      EXPECT_EQ(records[k].start, next);
      EXPECT_EQ(records[k].name, std::string("r").append(std::to_string(fileIndex)));
      const std::string stored = sequence.substr(static_cast<std::size_t>(records[k].start),
                                                 static_cast<std::size_t>(records[k].length));
      // Reverse-complementing the whole genome turns the record order round and each record within
      // itself: "AAC" then "G" is stored as "CGTT", which is "C" for the second record and "GTT"
      // for the first.
      EXPECT_EQ(stored, reversed ? reverseComplement(bases[fileIndex]) : bases[fileIndex]);
      next += records[k].length;
    }
    // The last record must end where the sequence ends, so no stored base lies outside the
    // records.
    EXPECT_EQ(next, static_cast<std::int64_t>(sequence.size()));
  }
}

// Loads the same random text plain and packed and compares the results field by field, so the
// plain loader serves as the reference and no expected values are needed.
TEST(GzipGenomes, LoadExactlyLikeThePlainFile) {
  std::mt19937 random(9);
  TempDir dir;
  for (int round = 0; round < 12; ++round) {
    std::string text = ">c1 first\n";
    const int length = std::uniform_int_distribution<int>(1, 400000)(random);
    for (int i = 0; i < length; ++i) {
      // Eleven letters for the indexes 0 to 10. A ">" that happens to follow a line feed opens
      // another record, so the number of records varies by round.
      text += "ACGTacgtN\n>"[std::uniform_int_distribution<int>(0, 10)(random)];
    }
    // Even rounds pack one member, odd rounds two. The range from 1 to size - 1 leaves at least
    // one byte on either side, and the cut may fall inside a header or a line.
    const std::size_t cut =
        round % 2 == 0 ? 0 : std::uniform_int_distribution<std::size_t>(1, text.size() - 1)(random);
    // Rounds 0, 3, 6 and 9 are reversed; as two of them are even and two odd, both directions are
    // met with one member and with two.
    const bool reversed = round % 3 == 0;
    ::testing::internal::CaptureStderr();
    const LoadedGenomes plain = loadReference(dir.write("plain.fa", text), reversed);
    const LoadedGenomes packed = loadReference(gzipped(dir, "packed.fa.gz", text, cut), reversed);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(packed.sequences, plain.sequences) << round;
    EXPECT_EQ(packed.headers, plain.headers);
    EXPECT_EQ(packed.gcPercentages, plain.gcPercentages);
    // Checked before the loop because it indexes both lists by the plain file's count.
    ASSERT_EQ(packed.records.front().size(), plain.records.front().size());
    for (std::size_t k = 0; k < plain.records.front().size(); ++k) {
      EXPECT_EQ(packed.records.front()[k].start, plain.records.front()[k].start);
      EXPECT_EQ(packed.records.front()[k].name, plain.records.front()[k].name);
    }
  }
}

TEST(GzipGenomes, DetectedByMagicBytesNotByName) {
  TempDir dir;
  // Packed content under a .txt name must still be unpacked, so the decision has to come from the
  // bytes.
  const std::string packed = gzipped(dir, "genome.txt", ">g\nACGT\n");
  EXPECT_EQ(loadReference(packed, false).sequences.front(), "ACGT");
  // A plain file named .gz is read as plain text.
  EXPECT_EQ(loadReference(dir.write("plain.gz", ">g\nGGTT\n"), false).sequences.front(), "GGTT");
  // A single byte 1f is no gzip header.
  EXPECT_EQ(loadReference(dir.write("one.fa", "\x1f\nAC\n"), false).sequences.front(), "AC");
}

TEST(GzipGenomes, BrokenDataEndsTheRunWithItsReason) {
  TempDir dir;
  std::string text = ">g\n";
  std::mt19937 random(1);
  // Random bases hold about two bits each, so the packed file stays at tens of kilobytes and the
  // byte offsets changed below fall well inside it.
  for (int i = 0; i < 200000; ++i) text += "ACGT"[random() % 4];
  const std::string whole = readFile(gzipped(dir, "whole.gz", text));
  ASSERT_GT(whole.size(), 1000u);

  // The bytes are written out as a file of their own; the reason is a piece of the message, not
  // the whole of it.
  struct Broken {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  std::string flipped = whole;
  // A gzip member ends with four CRC bytes and four length bytes, so the sixth byte from the end
  // is the third of the CRC. XOR with a nonzero value changes it whatever it was; a fixed value
  // could by chance equal it.
  flipped[flipped.size() - 6] ^= 0x55;  // inside the CRC of the trailer
  std::string corrupt = whole;
  // Offset 40 lies past the header, which takes 25 bytes here: 10 fixed ones and the stored name
  // whole.gz.plain with its closing zero. The damage therefore hits the compressed blocks.
  for (std::size_t at = 40; at < 80; ++at) corrupt[at] = static_cast<char>(0xff);
  // Cutting the last 4 bytes takes away only the stored length, with all data still present, and
  // two magic bytes alone are enough to have the file treated as gzip.
  const std::vector<Broken> cases = {
      {"truncated", whole.substr(0, whole.size() / 2), "ends early"},
      {"trailer cut off", whole.substr(0, whole.size() - 4), "ends early"},
      {"magic bytes only", whole.substr(0, 2), "ends early"},
      {"CRC mismatch", flipped, "CRC mismatch"},
      {"corrupt blocks", corrupt, "corrupt gzip data"},
      {"stray bytes after the member", whole + "garbage", "do not start another gzip member"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("broken.gz", c.bytes);
    const std::string message = diagnosticOf(path);
    // The path must be named in the message, so that a user with several genomes knows which one
    // is broken.
    EXPECT_NE(message.find("ERROR: Cannot read genome file: " + path), std::string::npos)
        << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
  }
}

// A gzip member whose header carries every optional field and its own CRC (FHCRC), the text in
// one stored deflate block; headerCrcDelta spoils the header CRC.
std::string memberWithHeaderCrc(const std::string& text, unsigned headerCrcDelta = 0) {
  // Appends the low bytes of a number, lowest first, as gzip and deflate store them: 0x1234 in two
  // bytes becomes 34 12. Higher bytes that do not fit are dropped.
  auto littleEndian = [](std::string& out, std::uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out += static_cast<char>((value >> (8 * k)) & 0xff);
  };
  // The length is passed because the literal contains zero bytes, at which a plain string
  // conversion would stop. The flag byte 0x1e is 2 + 4 + 8 + 16, one bit for each of the fields
  // named.
  std::string member("\x1f\x8b\x08\x1e\0\0\0\0\0\x03", 10);  // FHCRC FEXTRA FNAME FCOMMENT
  member += std::string("\x04\0ab\0\0", 6);                    // 4 extra bytes
  // Nine letters and the zero that ends the field; the explicit length of 10 keeps that zero in
  // the string.
  member += std::string("genome.fa\0", 10);
  member += std::string("a comment\0", 10);
  const auto* bytes = reinterpret_cast<const unsigned char*>(member.data());
  // The header CRC is the low half of a CRC-32 over the 36 header bytes so far. It is computed
  // before the call appends anything, which matters because appending may move the buffer the
  // pointer refers to. A delta of 1 gives a different value even where the sum wraps from 0xffff
  // to 0.
  littleEndian(member, (crc32_gzip_refl(0, bytes, member.size()) + headerCrcDelta) & 0xffff, 2);
  member += '\x01';  // the final block, stored
  // A stored block gives its length in two bytes, followed by the complement of that length: 18
  // bytes of text give 0x0012 and 0xffed. The text must stay below 65536 bytes.
  littleEndian(member, static_cast<std::uint32_t>(text.size()), 2);
  littleEndian(member, static_cast<std::uint32_t>(~text.size()), 2);
  member += text;
  const auto* textBytes = reinterpret_cast<const unsigned char*>(text.data());
  // The trailer covers the text alone, not the header, so it must be started afresh from 0.
  littleEndian(member, crc32_gzip_refl(0, textBytes, text.size()), 4);
  littleEndian(member, static_cast<std::uint32_t>(text.size()), 4);
  return member;
}

// gzip -t and zlib accept a header CRC; the inflater would fold it into the data's CRC.
TEST(GzipGenomes, HeaderWithItsOwnCrcIsRead) {
  TempDir dir;
  const std::string text = ">g first\nACGTTGCA\n";
  EXPECT_EQ(loadReference(dir.write("crc.gz", memberWithHeaderCrc(text)), false).sequences.front(),
            "ACGTTGCA");
  // Followed by an ordinary member, and following one.
  const std::string ordinary = readFile(gzipped(dir, "ordinary.gz", "GGCC\n"));
  EXPECT_EQ(loadReference(dir.write("two.gz", memberWithHeaderCrc(text) + ordinary), false)
                .sequences.front(),
            "ACGTTGCAGGCC");
  EXPECT_EQ(loadReference(dir.write("three.gz", readFile(gzipped(dir, "first.gz", ">h\nTT\n")) +
                                                   memberWithHeaderCrc("AA\n")),
                          false)
                .sequences.front(),
            "TTAA");
  // A spoilt header CRC, and a header cut inside its name.
  EXPECT_NE(diagnosticOf(dir.write("bad.gz", memberWithHeaderCrc(text, 1))).find("header CRC mismatch"),
            std::string::npos);
  // Twenty bytes are the 10 fixed ones, the 6 of the extra field and the first 4 of the name, so
  // the zero that ends the name is missing.
  EXPECT_NE(diagnosticOf(dir.write("cut.gz", memberWithHeaderCrc(text).substr(0, 20))).find("ends early"),
            std::string::npos);
}

// A genome compressed in another format is refused by the format's name, not read as text (the
// zstd frame below holds the text ">g ACGT" as it is).
TEST(CompressedGenomes, OtherFormatsAreRefusedByName) {
  const std::vector<std::pair<const char*, std::vector<unsigned char>>> cases = {
      {"xz", {0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00, 0x00, 0x04, 0xe6, 0xd6, 0xb4, 0x46, 0x02, 0x00,
              0x21, 0x01, 0x16, 0x00, 0x00, 0x00, 0x74, 0x2f, 0xe5, 0xa3, 0x01, 0x00, 0x07, 0x3e,
              0x67, 0x0a, 0x41, 0x43, 0x47, 0x54, 0x0a, 0x00, 0x06, 0xba, 0x83, 0x56, 0xe5, 0x5c,
              0xec, 0x24, 0x00, 0x01, 0x20, 0x08, 0xbb, 0x19, 0xd9, 0xbb, 0x1f, 0xb6, 0xf3, 0x7d,
              0x01, 0x00, 0x00, 0x00, 0x00, 0x04, 0x59, 0x5a}},
      {"bzip2", {0x42, 0x5a, 0x68, 0x39, 0x31, 0x41, 0x59, 0x26, 0x53, 0x59, 0x80, 0x39, 0xe4,
                 0xd2, 0x00, 0x00, 0x01, 0x4f, 0x00, 0x00, 0x10, 0x00, 0x01, 0x28, 0x80, 0x04,
                 0x00, 0x00, 0x80, 0x20, 0x00, 0x31, 0x0c, 0x01, 0x06, 0x99, 0xa4, 0x16, 0x38,
                 0x14, 0x5d, 0xc9, 0x14, 0xe1, 0x42, 0x42, 0x00, 0xe7, 0x93, 0x48}},
      {"zstd", {0x28, 0xb5, 0x2f, 0xfd, 0x24, 0x08, 0x41, 0x00, 0x00, 0x3e, 0x67, 0x0a, 0x41,
                0x43, 0x47, 0x54, 0x0a, 0x0a, 0x46, 0x04, 0x6f}},
      {"zlib", {0x78, 0x9c, 0xb3, 0x4b, 0xe7, 0x72, 0x74, 0x76, 0x0f, 0xe1, 0x02, 0x00, 0x08,
                0xdd, 0x01, 0xd9}},
      {"zlib", {0x78, 0x01, 0xb3, 0x4b, 0xe7, 0x72, 0x74, 0x76, 0x0f, 0xe1, 0x02, 0x00, 0x08,
                0xdd, 0x01, 0xd9}},
  };
  TempDir dir;
  for (const auto& [format, bytes] : cases) {
    SCOPED_TRACE(format);
    // The name has no extension, so only the content can tell the format. Passing the size keeps
    // the zero bytes.
    const std::string path =
        dir.write("packed", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The whole text is compared: the part before " | " is the console line, the part after it the
    // longer diagnostic.
    EXPECT_EQ(diagnosticOf(path), "ERROR: Cannot read genome file: " + path +
                                      " | ERROR: genome file " + path + " is compressed with " +
                                      format +
                                      ", which VORLYN does not read: decompress it, or compress "
                                      "it with gzip");
  }
  // Text that starts like those formats' headers is text.
  for (const std::string text : {"x^ title\nACGT\n", "BZh9 title\nACGT\n", "x} title\nACGT\n"}) {
    // "x^" and "x}" pass zlib's own header test, since 0x785e and 0x787d are multiples of 31, and
    // "BZh9" is how a bzip2 file begins. The opening bytes alone thus cannot decide, and the title
    // line must end up as the header.
    EXPECT_EQ(loadReference(dir.write("text.fa", text), false).sequences.front(), "ACGT") << text;
  }
}

}  // namespace
}  // namespace vorlyn
