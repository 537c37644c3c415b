// Writes resource database files: a 76-byte database header, a big-endian
// resource count, ten-byte directory entries (type, number, offset) and the
// resources' bytes, in the order they were added. Duplicates and resources of
// any size are written as given, so tests can build every shape a reader may
// meet, valid or not.
#ifndef TARVIK_TOOLS_RESDB_WRITER_H
#define TARVIK_TOOLS_RESDB_WRITER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trvtools {

using Bytes = std::vector<uint8_t>;

// "DATA" as a resource type: first letter in the most significant byte.
constexpr uint32_t fourcc(std::string_view s) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}
// A database identifier or language code: first letter in the lowest byte.
constexpr uint32_t identifier(std::string_view s) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && i < s.size(); ++i) v |= uint32_t(uint8_t(s[i])) << (8 * i);
  return v;
}

class ResourceDbWriter {
 public:
  explicit ResourceDbWriter(std::string name = "tarvik", uint32_t dbType = fourcc("data"),
                            uint32_t creator = fourcc("Trvk"));

  // Appends a resource; the directory keeps this order.
  void add(uint32_t type, uint16_t number, Bytes bytes);
  void add(uint32_t type, uint16_t number, std::string_view bytes);

  // The whole file image.
  Bytes build() const;
  // The same, giving up each resource once it is copied, so that a large
  // database is not held twice; the writer is empty afterwards.
  Bytes release();

  // Writes the image to path through a temporary file in the same folder, so
  // a failed write leaves no partial file. On failure returns false and sets
  // error (when given) to a one-line reason.
  bool writeFile(const std::string &path, std::string *error = nullptr) const;

  // folder + the identifier's bytes (lowest first, up to a zero byte) + ".prc",
  // the name the container opens.
  static std::string fileName(const std::string &folder, uint32_t identifier);

  size_t resourceCount() const { return resources_.size(); }

 private:
  struct Resource {
    uint32_t type;
    uint16_t number;
    Bytes bytes;
  };
  std::string name_;
  uint32_t dbType_, creator_;
  std::vector<Resource> resources_;
};

// Writes bytes to path atomically (temporary file, then rename).
bool writeFileAtomically(const std::string &path, const Bytes &bytes, std::string *error = nullptr);

// Writes several files that belong together (a linked pair): every one to
// its temporary file first, and only when all are complete renames them
// into place, with SIGINT and SIGTERM held until the last rename, so no
// failure or interruption leaves some files new and others old. A rename
// that fails puts back the files already replaced. On failure returns
// false, sets error, and leaves every old file and no temporary file.
struct FileImage {
  std::string path;
  const Bytes *bytes;
};
bool writeFilesAtomically(const std::vector<FileImage> &files, std::string *error = nullptr);

}  // namespace trvtools

#endif
