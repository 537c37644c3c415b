// Files a build leaves only when it is interrupted: the writers' temporary
// files. While a guard lives, SIGINT and SIGTERM remove them and then end the
// program by the same signal, so the shell still sees the interruption; and
// a write past the file-size limit fails (EFBIG) rather than killing it.
#ifndef TARVIK_TOOLS_TARVIK_INTERRUPT_H
#define TARVIK_TOOLS_TARVIK_INTERRUPT_H

#include <string>
#include <vector>

namespace tarvik {

// The temporary name under which the file writers of tools/resdb and
// tools/soundbase write `path` before renaming it into place.
std::string temporaryFileOf(const std::string &path);

class RemoveOnInterrupt {
 public:
  // Up to eight paths; installs the handlers (only one guard at a time).
  explicit RemoveOnInterrupt(const std::vector<std::string> &paths);
  // Puts the previous handlers back.
  ~RemoveOnInterrupt();
  RemoveOnInterrupt(const RemoveOnInterrupt &) = delete;
  RemoveOnInterrupt &operator=(const RemoveOnInterrupt &) = delete;
};

}  // namespace tarvik

#endif
