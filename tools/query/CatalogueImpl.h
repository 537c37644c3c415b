// What a catalogue holds besides its public lists: for each group of two or
// more dictionaries, the folder a merge opens them from and the merged
// collation that orders their joined answers.
#ifndef TARVIK_TOOLS_QUERY_CATALOGUEIMPL_H
#define TARVIK_TOOLS_QUERY_CATALOGUEIMPL_H

#include <filesystem>
#include <string>
#include <vector>

#include "tools/query/Finder.h"
#include "tools/query/Index.h"
#include "tools/query/Query.h"

namespace tarvik::query {

struct Catalogue::Impl {
  std::vector<DictionaryInfo> dictionaries;
  std::vector<Group> groups;
  std::vector<std::string> skipped;
  std::vector<std::filesystem::path> seen;    // the files added, by their canonical paths
  std::vector<std::vector<uint16_t>> masses;  // per dictionary: its collation's mass of every unit
  struct Order {
    std::vector<uint16_t> primary, secondary;  // wide compare tables; secondary may be empty
  };
  std::vector<Order> orders;              // per group (empty for a group of one)
  std::vector<std::string> groupFolders;  // per group: where its merge opens the members
  std::vector<std::string> linkFolders;   // made for groups of several folders; removed with the catalogue
  bool finished = false;

  IndexFinder indexes;  // lev, fuzzy, suffix, substring, wildcards from a list's index

  // The finder of a strategy: the walk, unless a faster one is offered.
  const Finder &finder(Strategy s) const {
    return IndexFinder::covers(s) ? static_cast<const Finder &>(indexes) : walkFinder();
  }
};

}  // namespace tarvik::query

#endif
