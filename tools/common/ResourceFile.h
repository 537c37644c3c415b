// A resource database file (a sound base or a dictionary) checked against
// its own directory before the engine opens it. The container reads what
// lies past the end of a file as zeros, so a file cut short opens and shows
// empty data; only its directory tells: the directory must lie in the file,
// and every resource start inside it, in order, shorter than 65536 bytes.
#ifndef TARVIK_TOOLS_COMMON_RESOURCEFILE_H
#define TARVIK_TOOLS_COMMON_RESOURCEFILE_H

#include <string>
#include <string_view>

namespace trvtools {

struct FileCheck {
  enum Outcome { kOk, kCannotOpen, kDamaged } outcome = kOk;
  // "cannot open dictionary 'FILE': it is damaged: ..." (noun names the kind).
  std::string message;
};

FileCheck checkResourceFile(const std::string &file, std::string_view noun);

}  // namespace trvtools

#endif
