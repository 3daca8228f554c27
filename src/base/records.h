// The match records that carry results from step to step: Mum (one maximal unique match with
// its place in every genome), Region (one stretch per genome) and Cluster (a group of MUMs).
// Plain value types held by value in the Framework's lists. Per-genome entries are indexed by
// genome number, genome 0 being the reference; positions are 0-based forward-strand offsets and
// every end is exclusive (end = start + length). Per-genome access is bounds-checked (.at()).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlyn {

struct Mum {
  // Every constructor but the copy takes the next id; copies keep the id of their source.
  inline static std::int64_t nextId = 1;

  std::int64_t id;
  std::vector<std::int64_t> starts;   // per genome, forward-strand start
  std::vector<std::int64_t> ends;     // per genome, starts[k] + length
  std::vector<std::int32_t> strands;  // per genome, 1 forward, 0 reverse complement
  std::int64_t length = 0;
  bool marked = false;                // carried along; nothing decides on it
  std::int64_t regionLength = 0;      // minimum length of the region the match came from

  Mum();
  Mum(std::vector<std::int64_t> positions, std::int64_t matchLength);
  // The anchor search's form: a position on strand 0 is counted on the reverse complement of
  // the whole genome and turned into a forward start here. valid is false when the match
  // would reach outside a genome.
  Mum(const std::vector<std::int64_t>& positions, std::int64_t matchLength,
      const std::vector<std::int32_t>& matchStrands, const std::vector<std::string>& genomes,
      bool& valid);

  bool anyReverse() const;
  void trimLeft();
  void trimRight();

  std::int64_t getId() const { return id; }
  bool operator<(const Mum& other) const { return starts.at(0) < other.starts.at(0); }
};

struct Region {
  inline static std::int64_t nextId = 1;
  static constexpr std::int64_t kNoGenomeMinLength = 500000000;

  std::int64_t id;
  std::int64_t minLength = 0;
  std::int64_t maxLength = 0;
  std::vector<std::int64_t> starts;
  std::vector<std::int64_t> ends;
  std::vector<std::int64_t> lengths;

  Region();
  Region(std::vector<std::int64_t> regionStarts, std::vector<std::int64_t> regionEnds);

  // Equal when every genome of this region has the same start and end in the other one;
  // a region with no genomes equals any region.
  bool operator==(const Region& other) const;
  bool operator<(const Region& other) const { return starts.at(0) < other.starts.at(0); }
};

struct Cluster {
  inline static std::int64_t nextId = 1;

  std::int64_t id;
  std::int32_t valid = 1;             // 1 for a cluster of MUMs, 0 for an inter-cluster region entry
  std::vector<Region> regions;        // never filled
  std::vector<Mum> members;           // in the order added
  std::vector<std::int64_t> starts;   // per genome, from the first member
  std::vector<std::int64_t> ends;     // per genome, from the last member added
  std::vector<std::string> texts;     // never filled
  std::int64_t totalLength = 0;       // sum of the members' lengths

  Cluster();
  Cluster(const Mum& first, std::int32_t validity);

  void addMum(const Mum& mum);
  // The strand of a genome in the cluster is its first member's.
  bool forwardIn(std::size_t genome) const { return members.at(0).strands.at(genome) != 0; }
  std::int64_t getId() const { return id; }
  bool operator<(const Cluster& other) const { return starts.at(0) < other.starts.at(0); }
};

}  // namespace vorlyn
