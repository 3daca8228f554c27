// Pictures of a finished framework, for a person to look at: "vorlyn.svg" draws every genome as
// a horizontal track with the whole blocks (clusters that follow one another in every genome, as
// the exports join them) as coloured blocks joined across neighbouring tracks, and
// "vorlyn.dotplot<k>.svg" draws the MUMs of query k against the reference. Both are readers of
// the framework (genomes, records, clusters, MUMs) and of the run's tree, and write standalone
// SVG whose bytes depend on these alone. In "vorlyn.svg" the tracks stand in the tree's order
// where the run made one (picture_tree.h), a draft's records in the order their blocks give along
// the reference (picture_order.h), and from 100 genomes on the tracks are thin, with the tree
// drawn beside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/framework.h"

namespace vorlyn {

// Horizontal placement of the cluster picture: every genome on one scale, the longest filling
// the track width, so equal lengths look equal in every track.
struct TrackScale {
  double left = 0;            // x of position 0 in every track
  double width = 0;           // x extent of the longest genome
  std::int64_t longest = 1;   // bases of the longest genome
  double x(std::int64_t position) const {
    return left + width * static_cast<double>(position) / static_cast<double>(longest);
  }
};

// tree: the Newick text of vorlyn.tree.nwk where the run made one, else empty.
TrackScale clusterPictureScale(const Framework& framework, std::string_view tree = {});

// The text of "vorlyn.svg": one track per genome, reference first, the others in the tree's
// order where there is a tree and in input order otherwise.
std::string clusterPicture(const Framework& framework, std::string_view tree = {});

// The text of "vorlyn.dotplot<query>.svg": query (1..N) on the y axis against the reference on
// the x axis.
std::string dotPlot(const Framework& framework, std::size_t query);

// A picture coordinate as written into the files: one decimal at most, a point as separator
// whatever the locale, "-0" never.
std::string formatCoordinate(double value);

// Writes "vorlyn.svg" and "vorlyn.dotplot<k>.svg" for k = 1..N into the output directory; each
// file appears under its name only when written whole. A file that cannot be written ends the
// run with status 1.
void writePictures(const Framework& framework, std::string_view tree = {});

}  // namespace vorlyn
