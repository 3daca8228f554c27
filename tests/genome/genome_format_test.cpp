// Genome files that are not plain nucleotide FASTA: GenBank and EMBL load exactly as the FASTA
// of their records, FASTQ and protein are refused by name; the format is told from the text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "genome/genome.h"
#include "genome/genome_file.h"
#include "support/temp_dir.h"

namespace vorlyn {
namespace {

using vorlyn::testing::readFile;
using vorlyn::testing::TempDir;

// Puts the path into an in-memory configuration and loads from it, so no ini file is read from
// disk. The loader's messages are captured to keep them out of the test log. If loadGenomes
// throws, the capture is still running, and whoever catches the exception must end it before the
// next load, because googletest allows only one stderr capture at a time.
LoadedGenomes loadReference(const std::string& path, bool reversed) {
  CIniFile ini("unused");
  ini.SetEntry("Reference", "file", path);
  ::testing::internal::CaptureStderr();
  LoadedGenomes loaded = loadGenomes(ini, 0, reversed);
  ::testing::internal::GetCapturedStderr();
  return loaded;
}

// Console line and diagnostic of a load that fails, joined by " | ".
std::string failureOf(const std::string& path) {
  try {
    loadReference(path, false);
  } catch (const FatalError& error) {
    ::testing::internal::GetCapturedStderr();
    // The status check does not stop the function, so the caller still gets the text to compare.
    EXPECT_EQ(error.status, 1);
    return error.consoleLine + " | " + error.diagnostic;
  }
  // A load that succeeds has already ended its own capture, so nothing is left to release here.
  // The empty result then fails the caller's search for the wanted message as well.
  ADD_FAILURE() << "the load did not fail";
  return {};
}

// Writes the text beside the target as NAME.plain and lets the shell's gzip compress it into NAME,
// so the gzip command must be on the path. The single quotes keep a directory name with spaces in
// one argument.
std::string gzipped(const TempDir& dir, const std::string& name, const std::string& text) {
  const std::string plain = dir.write(name + ".plain", text);
  const std::string packed = dir.file(name);
  const std::string command = "gzip -c '" + plain + "' > '" + packed + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return packed;
}

// Compares two loads field by field, exactly, percentages included. The size checks are assertions
// because the loops index both sides with one counter. A failed assertion leaves only this
// function, so the caller goes on with its next case.
void expectSameGenomes(const LoadedGenomes& loaded, const LoadedGenomes& wanted) {
  EXPECT_EQ(loaded.sequences, wanted.sequences);
  EXPECT_EQ(loaded.headers, wanted.headers);
  EXPECT_EQ(loaded.gcPercentages, wanted.gcPercentages);
  EXPECT_EQ(loaded.atPercentages, wanted.atPercentages);
  ASSERT_EQ(loaded.records.size(), wanted.records.size());
  for (std::size_t g = 0; g < loaded.records.size(); ++g) {
    ASSERT_EQ(loaded.records[g].size(), wanted.records[g].size());
    for (std::size_t k = 0; k < loaded.records[g].size(); ++k) {
      const SequenceRecord& got = loaded.records[g][k];
      const SequenceRecord& want = wanted.records[g][k];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(got.name, want.name);
      EXPECT_EQ(got.start, want.start);
      EXPECT_EQ(got.length, want.length);
      EXPECT_EQ(got.reversed, want.reversed);
      EXPECT_EQ(got.fileLength(), want.fileLength());
      ASSERT_EQ(got.dropped.size(), want.dropped.size());
      for (std::size_t d = 0; d < got.dropped.size(); ++d) {
        EXPECT_EQ(got.dropped[d].before, want.dropped[d].before);
        EXPECT_EQ(got.dropped[d].through, want.dropped[d].through);
        EXPECT_EQ(got.dropped[d].count, want.dropped[d].count);
        EXPECT_EQ(got.dropped[d].period, want.dropped[d].period);
        EXPECT_EQ(got.dropped[d].letters, want.dropped[d].letters);
      }
    }
  }
}

// One sequence in the form that both writers take, so that fastaOf and genBankOf describe the same
// record. The description carries no final period, since genBankOf adds one that the FASTA header
// does not have.
struct Record {
  std::string accession;  // with its version
  std::string description;
  std::string bases;
};

// Wraps the bases at 80 to a line, the last line taking what is left: 170 bases give lines of 80,
// 80 and 10. A record without bases gives its header alone.
std::string fastaOf(const std::vector<Record>& records) {
  std::string text;
  for (const Record& record : records) {
    text += ">" + record.accession + " " + record.description + "\n";
    for (std::size_t at = 0; at < record.bases.size(); at += 80) {
      text += record.bases.substr(at, 80) + "\n";
    }
  }
  return text;
}

// The records as a GenBank file writes them: the description in lines of about 60 letters with
// its final period, the bases in lower case, 60 to a line in groups of ten after their number.
// lineWidth 0 writes each record's bases on one line.
std::string genBankOf(const std::vector<Record>& records, std::size_t lineWidth = 60) {
  std::string text;
  for (const Record& record : records) {
    // Only the VERSION line gets the full accession: REC0.1 is REC0 on the LOCUS and ACCESSION
    // lines. As the FASTA header says REC0.1, a loader that took the name from either of those
    // would fail the comparison. A name without a period stays whole.
    const std::string accession = record.accession.substr(0, record.accession.find('.'));
    text += "LOCUS       " + accession + "  " + std::to_string(record.bases.size()) +
            " bp    DNA     linear   BCT 01-JAN-2020\n";
    // The line starts with 11 letters and each word brings its own leading space, so text begins
    // in column 13. The continuation lines start with 11 blanks for the same reason.
    std::string line = "DEFINITION ";
    std::string word;
    // The added period sticks to the last word. No blank follows that word, so the loop ends with
    // it still in hand, and it is written after the loop without another check of the width.
    for (const char c : record.description + ".") {
      if (c != ' ') {
        word += c;
        continue;
      }
      // The joining space is not counted, so a line that gets its word at exactly 72 comes out 73
      // letters long.
      if (line.size() + word.size() > 72) {
        text += line + "\n";
        line = "           ";
      }
      line += " " + word;
      word.clear();
    }
    text += line + " " + word + "\n";
    text += "ACCESSION   " + accession + "\nVERSION     " + record.accession + "\n";
    text += "KEYWORDS    .\nFEATURES             Location/Qualifiers\n";
    text += "     source          1.." + std::to_string(record.bases.size()) + "\n";
    // The note puts the word ORIGIN inside the feature table. A reader that looked for it anywhere
    // in a line, not just at the start, would take the rest of the table for sequence.
    text += "                     /note=\"ORIGIN of replication\"\nORIGIN\n";
    // With lineWidth 0 the width exceeds the record's length, so the loop below runs once and
    // writes a single line, still in groups of ten.
    const std::size_t width = lineWidth == 0 ? record.bases.size() + 1 : lineWidth;
    for (std::size_t at = 0; at < record.bases.size(); at += width) {
      // Each line is numbered by its first base, counted from 1 and right-aligned in nine columns:
      // the line at offset 60 starts with seven blanks and 61. The test of the size keeps the
      // unsigned subtraction from wrapping for a longer number.
      std::string number = std::to_string(at + 1);
      text += std::string(number.size() < 9 ? 9 - number.size() : 0, ' ') + number;
      for (std::size_t k = at; k < std::min(at + width, record.bases.size()); ++k) {
        if ((k - at) % 10 == 0) text += ' ';
        // The cast matters because std::tolower is undefined for negative char values. Since the
        // FASTA keeps its capitals, the loads can only agree if the loader treats both cases
        // alike.
        text += static_cast<char>(std::tolower(static_cast<unsigned char>(record.bases[k])));
      }
      text += '\n';
    }
    text += "//\n";
  }
  return text;
}

// The first record of a GenBank file that others follow in the table.
const std::string kGenBank =
    "LOCUS       NZ_CP0001   75 bp    DNA     circular CON 01-JAN-2020\n"
    "DEFINITION  Klebsiella pneumoniae strain K1 chromosome,\n"
    "            complete genome.\n"
    "ACCESSION   NZ_CP0001 NZ_CP0002\n"
    "VERSION     NZ_CP0001.2\n"
    "FEATURES             Location/Qualifiers\n"
    "     source          1..75\n"
    "                     /note=\"ORIGIN and VERSION in a note\"\n"
    "ORIGIN      \n"
    "        1 acgtacgtac ggtaccnnnn nnnnnnacgt ttgacagcta acgatcgatc gatcgattac\n"
    "       61 gtrygtacgt aaccg\n"
    "//\n";
// What kGenBank has to load as: the name comes from VERSION, the two DEFINITION lines are joined
// by one blank and lose the final period, and the numbers and blanks go from the sequence. The 60
// and 15 bases make 75, with the r and y kept in place.
const std::string kGenBankFasta =
    ">NZ_CP0001.2 Klebsiella pneumoniae strain K1 chromosome, complete genome\n"
    "acgtacgtacggtaccnnnnnnnnnnacgtttgacagctaacgatcgatcgatcgattac\ngtrygtacgtaaccg\n";

const std::string kEmbl =
    "ID   X56734; SV 1; linear; mRNA; STD; PLN; 45 BP.\n"
    "XX\n"
    "AC   X56734; S46826;\n"
    "XX\n"
    "DE   Trifolium repens mRNA for\n"
    "DE   non-cyanogenic beta-glucosidase\n"
    "XX\n"
    "FH   Key             Location/Qualifiers\n"
    "FT   source          1..45\n"
    "SQ   Sequence 45 BP; 15 A; 8 C; 8 G; 12 T; 2 other;\n"
    "     aaacaaacca aatatggatt ttattgtagc catatttgct        40\n"
    "     ctgnn                                              45\n"
    "//\n";
// The name joins the first accession with the SV number of the ID line, X56734 and 1, and ignores
// the second accession. The counts at the right of the sequence lines are dropped, leaving 40 and
// 5 bases.
const std::string kEmblFasta =
    ">X56734.1 Trifolium repens mRNA for non-cyanogenic beta-glucosidase\n"
    "aaacaaaccaaatatggattttattgtagccatatttgctctgnn\n";

// The second read repeats its name after the plus sign and the first does not; FASTQ allows both.
const std::string kFastq = "@read1 length=8\nACGTACGT\n+\nIIIIIIII\n@read2\nACGT\n+read2\nIIII\n";
// Letters such as E, F, L, P and Q are not nucleotide codes, and both records hold plenty of them.
const std::string kProtein =
    ">sp|P69905|HBA_HUMAN Hemoglobin subunit alpha\n"
    "MVLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHFDLSHGSAQVKGHGKKVADALTNAVAHV\n"
    ">sp|P68871|HBB_HUMAN Hemoglobin subunit beta\n"
    "MVHLTPEEKSAVTALWGKVNVDEVGGEALGRLLVVYPWTQRFFESFGDLSTPDAVMGNPKVKAHGKKVLGAF\n";

// A genome of N runs and every ambiguity code, no residue letter among them.
std::string ambiguousGenome() {
  std::string text = ">contig1 draft\n";
  for (int k = 0; k < 40; ++k) {
    // Every seventh line from the first gets a run of 500, the others a run of 3, in lower case on
    // even lines. Even a short line has just 8 plain bases among its 39 letters, so a check that
    // counted everything but A, C, G and T as residues would call this protein.
    text += "ACGTTGCA" + std::string(k % 7 == 0 ? 500 : 3, k % 2 ? 'N' : 'n') +
            "RYSWKMBDHVNUX-rysw.kmbdhvnux\n";
  }
  return text;
}

// A case fills either sameAs or error. The test looks at error first and ignores sameAs when it is
// set. GENOME in an error stands for the path, which is known only once the file is written.
struct FormatCase {
  const char* name;
  std::string text;
  bool gzip = false;
  std::string sameAs;  // the FASTA the file loads exactly as; empty: see error
  std::string error;   // what the failure says; empty: the file loads
};

TEST(GenomeFormats, LoadAsTheirFastaOrAreRefusedByName) {
  std::string crlfGenBank;
  for (const char c : kGenBank) crlfGenBank += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Its bases come in groups of eight and four, so a reader that relied on groups of ten would
  // lose some.
  const std::string secondRecord =
      "LOCUS       plasmid1   12 bp    DNA\n"
      "DEFINITION  pK1 plasmid.\n"
      "ORIGIN\n        1 ttttgggg cccc\n//\n";
  const std::vector<FormatCase> cases = {
      {"FASTA", kGenBankFasta, false, kGenBankFasta, ""},
      {"gzip FASTA", kGenBankFasta, true, kGenBankFasta, ""},
      {"FASTA with N runs and every ambiguity code", ambiguousGenome(), false,
       ambiguousGenome(), ""},
      {"GenBank", kGenBank, false, kGenBankFasta, ""},
      {"gzip GenBank", kGenBank, true, kGenBankFasta, ""},
      {"GenBank with Windows line ends, after blank lines", "\n  \n" + crlfGenBank, false,
       kGenBankFasta, ""},
      // Without VERSION the accession names the record, without both the LOCUS name.
      {"multi-record GenBank", kGenBank + "\n" + secondRecord, false,
       kGenBankFasta + ">plasmid1 pK1 plasmid\nttttggggcccc\n", ""},
      {"EMBL", kEmbl, false, kEmblFasta, ""},
      {"gzip EMBL", kEmbl, true, kEmblFasta, ""},
      {"EMBL with an SV line", "ID   AB000263 standard; RNA; PRI; 6 BP.\nAC   AB000263;\n"
       "SV   AB000263.3\nDE   Homo sapiens mRNA.\nSQ   Sequence 6 BP;\n     acaaga 6\n//\n",
       false, ">AB000263.3 Homo sapiens mRNA\nacaaga\n", ""},
      // A text that starts like a read but is none keeps its first line as its header.
      {"@ header without a + line", "@title\nACGT\nGGCC\n", false, "@title\nACGT\nGGCC\n", ""},
      {"a few stray letters in a short record", ">c1\n" + std::string(400, 'A') + "\n>c2\nQEF\n",
       false, ">c1\n" + std::string(400, 'A') + "\n>c2\nQEF\n", ""},
      {"FASTQ", kFastq, false, "",
       "ERROR: Cannot read genome file: GENOME | ERROR: genome file GENOME is FASTQ (sequencing "
       "reads), not an assembly: assemble the reads first"},
      {"gzip FASTQ", kFastq, true, "", "is FASTQ (sequencing reads), not an assembly"},
      {"protein", kProtein, false, "",
       "ERROR: Cannot read genome file: GENOME | ERROR: genome file GENOME holds protein "
       "sequences (record sp|P69905|HBA_HUMAN), not nucleotides"},
      {"protein without a header line", "MKVLAAGIVALLLAAGCSSEQPKIEFLPQ\nMKVLAAGIVALLLEPQ\n", false,
       "", "holds protein sequences (record MKVLAAGIVALLLAAGCSSEQPKIEFLPQ)"},
      {"GenBank of protein", "LOCUS       P1  30 aa  linear\nORIGIN\n        1 mvlspadktn "
       "vkaawgkvga haqeflpeif\n//\n", false, "", "holds protein sequences (record P1)"},
      {"annotation-only GenBank",
       "LOCUS       NC_1 100 bp DNA\nDEFINITION  x.\nVERSION     NC_1.1\nFEATURES\n//\n", false,
       "",
       "ERROR: No sequence in genome file: GENOME | ERROR: genome file GENOME: GenBank record "
       "NC_1.1 holds no sequence (it has no ORIGIN section: the file holds annotation only)"},
      {"GenBank of CONTIG lines", kGenBank + "LOCUS       NC_2 9 bp DNA\nACCESSION   NC_2\n"
       "CONTIG      join(NZ_CP0001.2:1..9)\n//\n", false, "",
       "GenBank record NC_2 holds no sequence (its CONTIG line only names the records"},
      {"EMBL of CO lines", "ID   X1; SV 2; linear; DNA; CON; BCT; 9 BP.\nCO   join(A1.1:1..9)\n//\n",
       false, "", "EMBL record X1.2 holds no sequence (its CO line"},
      {"GenBank cut short", kGenBank.substr(0, kGenBank.size() - 3), false, "",
       "ERROR: Cannot read genome file: GENOME | ERROR: genome file GENOME ends inside GenBank "
       "record NZ_CP0001.2, which no // line closes"},
      {"GenBank records run together", kGenBank.substr(0, kGenBank.size() - 3) + secondRecord,
       false, "", "line 12 starts a record while GenBank record NZ_CP0001.2 is open"},
      {"GenBank with text after its records", kGenBank + ">c1\nACGT\n", false, "",
       "ERROR: genome file GENOME line 13 is outside every GenBank record (LOCUS ... //)"},
  };
  TempDir dir;
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The file has the same name without a suffix in every case, so both the format and the
    // compression have to be found from the content. Each case overwrites the file of the one
    // before.
    const std::string path = c.gzip ? gzipped(dir, "genome", c.text) : dir.write("genome", c.text);
    if (!c.error.empty()) {
      std::string wanted = c.error;
      // Replaces one placeholder per pass until none is left; 6 is the length of GENOME. The path
      // itself must not contain that word in capitals, or the loop would not end.
      for (std::size_t at; (at = wanted.find("GENOME")) != std::string::npos;) {
        wanted.replace(at, 6, path);
      }
      const std::string failure = failureOf(path);
      EXPECT_NE(failure.find(wanted), std::string::npos) << failure;
      continue;
    }
    const std::string fasta = dir.write("same.fa", c.sameAs);
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(reversed);
      expectSameGenomes(loadReference(path, reversed), loadReference(fasta, reversed));
    }
  }
}

// The example's genomes written as GenBank load as their FASTA files do, reversed or not.
TEST(GenomeFormats, ExampleGenomesAsGenBankLoadAsTheirFasta) {
  TempDir dir;
  for (const char* name : {"HS11286", "Kp1084", "MGH78578", "NTUH-K2044"}) {
    SCOPED_TRACE(name);
    const std::string fastaPath =
        std::string(VORLYN_SOURCE_DIR) + "/examples/klebsiella/" + name + ".fa";
    const std::string fasta = readFile(fastaPath);
    const std::size_t headerEnd = fasta.find('\n');
    // Drops the > and stops before the line end: for a header line of 5 letters, headerEnd is 5
    // and the 4 letters from index 1 are taken.
    const std::string header = fasta.substr(1, headerEnd - 1);
    Record record{header.substr(0, header.find(' ')), header.substr(header.find(' ') + 1), ""};
    // Starts at the line end of the header, which is skipped like all later ones, so the bases
    // become one unbroken string.
    for (const char c : fasta.substr(headerEnd)) {
      if (c != '\n') record.bases += c;
    }
    const std::string genBank = dir.write(std::string(name) + ".gbk", genBankOf({record}));
    for (const bool reversed : {false, true}) {
      const LoadedGenomes wanted = loadReference(fastaPath, reversed);
      // The GenBank text is built as a single record. In a FASTA file with a second one, that
      // record's header would have ended up among the bases above.
      ASSERT_EQ(wanted.records.at(0).size(), 1u);
      expectSameGenomes(loadReference(genBank, reversed), wanted);
    }
  }
}

// Records of random sizes and letters, lines of any length up to one of several MiB: whatever
// falls on the edges of the read blocks, plain or compressed, the file loads as its FASTA.
TEST(GenomeFormats, GenBankOfRandomRecordsLoadsAsItsFasta) {
  TempDir dir;
  // The fixed seed and the plain remainders, instead of library distributions, give the same
  // records on every platform.
  std::mt19937 random(20250104);
  const std::string letters = "ACGTACGTACGTacgtNNnRY";
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::vector<Record> records;
    const std::size_t count = 1 + random() % 4;
    for (std::size_t k = 0; k < count; ++k) {
      // The first three rounds stay within 3,000 bases a record, the last three go up to
      // 1,228,800.
      const std::size_t length = round < 3 ? 1 + random() % 3000 : 1 + random() % (1200 << 10);
      Record record{"REC" + std::to_string(k) + ".1", "random record " + std::to_string(k), ""};
      for (std::size_t i = 0; i < length; ++i) record.bases += letters[random() % letters.size()];
      records.push_back(std::move(record));
    }
    // Rounds 2 and 5 write each record on one line, so both a small and a large size meet that
    // layout. The others use 10 to 120 bases a line.
    const std::size_t lineWidth = round % 3 == 2 ? 0 : 10 * (1 + random() % 12);
    const std::string text = genBankOf(records, lineWidth);
    const std::string fasta = dir.write("random.fa", fastaOf(records));
    for (const bool gzip : {false, true}) {
      SCOPED_TRACE(gzip);
      const std::string path = gzip ? gzipped(dir, "random.gb.gz", text)
                                    : dir.write("random.gb", text);
      expectSameGenomes(loadReference(path, false), loadReference(fasta, false));
    }
  }
}

// The function sees only a block of text, not a file name. The cases pin down that a byte order
// mark and blank lines are passed over, that ID needs more than one blank after it, that @ counts
// as FASTQ only when the third line starts with +, and that a lone carriage return ends a line.
// Whatever is not recognised, even an empty text, is FASTA.
TEST(GenomeFormats, FormatIsToldByTheFirstLines) {
  const std::vector<std::pair<std::string, GenomeFormat>> cases = {
      {">c1\nACGT\n", GenomeFormat::fasta},
      {"ACGT\n", GenomeFormat::fasta},
      {"", GenomeFormat::fasta},
      {"LOCUS       x\n", GenomeFormat::genbank},
      {"\xEF\xBB\xBF\r\nLOCUS x", GenomeFormat::genbank},
      {"ID   X1; SV 1;\n", GenomeFormat::embl},
      {"ID X1\n", GenomeFormat::fasta},
      {"@r\nACGT\n+\nIIII\n", GenomeFormat::fastq},
      {"@r\rACGT\r+\rIIII\r", GenomeFormat::fastq},
      {"@r\r\nACGT\r\n+\r\nIIII\r\n", GenomeFormat::fastq},
      {"@r\nACGT\nACGT\n", GenomeFormat::fasta},
      {"@r\nACGT", GenomeFormat::fasta},  // the block ends before a third line
  };
  for (const auto& [text, format] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(genomeFormat(text.data(), text.size()), format);
  }
}

TEST(GenomeFormats, GenomeFileNames) {
  // Case is ignored, and one .gz at the end is taken off before the suffix is judged.
  for (const char* name : {"a.fa", "a.fasta", "a.fna", "a.fas", "a.gb", "a.gbk", "a.gbff",
                           "a.embl", "a.FA.GZ", "x.y.gbff.gz", "A.Embl.Gz", "a.GBK"}) {
    EXPECT_TRUE(isGenomeFileName(name)) << name;
  }
  // A suffix needs a name before it, so .gb and .gbk.gz fail, and .gz alone says nothing about the
  // content. Suffixes of reads and protein are refused here too.
  for (const char* name : {".gb", ".gbk.gz", "a.gz", "a.fq", "a.fastq.gz", "a.gb.bak",
                           "a.genbank", "agb", "a.txt", "a.faa", "gz"}) {
    EXPECT_FALSE(isGenomeFileName(name)) << name;
  }
}

}  // namespace
}  // namespace vorlyn
