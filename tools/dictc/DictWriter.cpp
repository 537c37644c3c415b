// The database of a dictionary: "HEAD" from the source's strings and the
// widths the streams settled on, the other resources in a fixed order, and
// the limits of the container checked before anything is written.
#include <cstring>
#include <thread>

#include "decoder/DictFormat.h"
#include "tools/dictc/DictInternal.h"

namespace trvtools::dictc {
namespace fmt = trv::dict;
namespace {

// Turns prepared sources into finished database images in memory, and writes them to a folder as a
// separate step. compileDictionary() and compilePair() prepare, then call image() for each
// dictionary, which encodes, builds the header from the result and hands the resources to the
// database writer. A reason for failure travels back in one string, and the caller's DictBuild is
// replaced only when everything has succeeded.
void putText(Bytes &head, uint32_t offset, uint32_t room, const std::string &utf8Text) {
  std::string latin;
  for (char16_t u : utf16(utf8Text)) latin.push_back(char(u));  // checked to be ISO-8859-1
  std::memcpy(head.data() + offset, latin.data(), std::min<size_t>(latin.size(), room - 1));
}

// A code fills up to four bytes with no terminator; a shorter one leaves the zeros already in the
// header.
void putCode(Bytes &head, uint32_t offset, const std::string &code) {
  std::memcpy(head.data() + offset, code.data(), std::min<size_t>(code.size(), 4));
}

// Needs the finished Encoded, since the bit widths and counts come from it. The buffer starts as
// zeros, so a field that is not set, such as the pair's identifier without a pair, reads as 0.
Bytes header(const Prepared &d, const Prepared *pair, const DictOptions &opt, const Encoded &e) {
  namespace h = fmt::head;
  const DictSource &s = *d.source;
  // An explicit option wins over what the version implies.
  const bool extended = opt.extendedHeader.value_or(opt.version >= fmt::kExtendedHeaderVersion);
  Bytes b(extended ? fmt::kExtendedHeaderSize : fmt::kBaseHeaderSize, 0);
  setBe32(b, h::kVersion, opt.version);
  setBe32(b, h::kWordCount, e.wordCount);
  putCode(b, h::kLanguage, s.language);
  putCode(b, h::kPairLanguage, d.pairLanguage);
  if (pair) putCode(b, h::kPairDictId, pair->source->id);
  putCode(b, h::kDictId, s.id);
  b[h::kLinkIndexBits] = uint8_t(e.linkIndexBits);
  b[h::kLengthBits] = uint8_t(e.lengthBits);
  b[h::kTreeCount] = uint8_t(d.treeCount);
  putText(b, h::kAuthorName, h::kAuthorNameSize, s.author);
  putText(b, h::kSiteName, h::kSiteNameSize, s.site);
  putText(b, h::kFullName, h::kFullNameSize, s.fullName);
  putText(b, h::kShortName, h::kShortNameSize, s.shortName);
  setBe32(b, h::kLongKindThreshold, e.longKindThreshold);
  setBe32(b, h::kJumpBits, e.jumpBits);
  putText(b, h::kThematicName, h::kThematicNameSize, s.thematicName);
  b[h::kUnicode] = d.unicode ? 1 : 0;
  b[h::kCountBits] = uint8_t(e.countBits);
  // Stored low byte first, unlike the setBe32 fields: 0x0102 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) b[h::kSecondaryCount + i] = uint8_t(e.secondaryCount >> (8 * i));
  b[h::kHasSecondaryIndex] = e.secondary ? 1 : 0;
  b[h::kHasHeadwordIndex] = e.headwordIndex ? 1 : 0;
  b[h::kHeadwordIndexBits] = uint8_t(e.headwordIndexBits);
  b[h::kHasPackedWordList] = opt.wordList ? 1 : 0;
  if (extended) {
    // The description runs over two fields of 64 bytes, each terminated.
    std::string latin;
    for (char16_t u : utf16(s.description)) latin.push_back(char(u));
    // 63 characters go in each field, so the zero after them ends the text. Of 100 characters, 63
    // go here and 37 in the second field; what lies beyond 126 is dropped.
    std::memcpy(b.data() + h::kDescription1, latin.data(), std::min<size_t>(latin.size(), 63));
    if (latin.size() > 63) std::memcpy(b.data() + h::kDescription2, latin.data() + 63, std::min<size_t>(latin.size() - 63, 63));
    putText(b, h::kPairName, h::kPairNameSize, s.pairName);
    putText(b, h::kLanguageName, h::kLanguageNameSize, s.languageName);
    putText(b, h::kPairLanguageName, h::kPairLanguageNameSize, s.pairLanguageName);
    putText(b, h::kShortPairName, h::kShortPairNameSize, s.shortPairName);
  }
  return b;
}

// High byte first: 0x48454144 gives "HEAD".
std::string typeName(uint32_t type) {
  return {char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
}

bool image(const Prepared &d, const Prepared *pair, const DictOptions &opt, DictBuild &out, std::string &why) {
  Encoded e;
  std::vector<std::string> summary;
  // The packed word list is deflated on a thread of its own meanwhile.
  std::vector<Resource> wordList;
  // The packer has its own reason string and result, so the two threads never write to the same
  // variable.
  std::string wordListWhy;
  bool wordListDone = true;
  std::thread packer;
  if (opt.wordList) packer = std::thread([&] { wordListDone = encodeWordList(d, opt, wordList, wordListWhy); });
  const bool encoded = encodeDictionary(d, pair, opt, e, summary, why);
  // Joined before any return: destroying a joinable std::thread ends the program, and the packer's
  // results may be read only after it has finished.
  if (packer.joinable()) packer.join();
  // When both fail, the reason from encodeDictionary() stands.
  if (encoded && !wordListDone) why = wordListWhy;
  if (!encoded || !wordListDone) {
    why = "dictionary " + quote(d.source->id) + ": " + why;
    return false;
  }
  for (Resource &r : wordList) e.resources.push_back(std::move(r));
  std::vector<Resource> all;
  all.push_back({fmt::kHead, 0, header(d, pair, opt, e)});
  for (Resource &r : e.resources) all.push_back(std::move(r));
  e.resources.clear();
  if (all.size() > kMaxResources) {
    why = "dictionary " + quote(d.source->id) + ": " + std::to_string(all.size()) +
          " resources; a database holds at most 65535";
    return false;
  }
  // Three resources put 78 + 30 = 108 bytes ahead of the data. The sum is 64 bits wide so that it
  // can exceed the limit it is tested against.
  uint64_t total = 78 + 10 * uint64_t(all.size());  // database header and directory
  for (const Resource &r : all) total += r.bytes.size();
  if (total > kMaxDatabase) {
    why = "dictionary " + quote(d.source->id) + ": " + std::to_string(total) +
          " bytes; a database holds at most 4 GiB (32-bit offsets)";
    return false;
  }
  ResourceDbWriter db(d.source->id, fourcc("dict"), fourcc("Trvk"));
  for (Resource &r : all) {
    // Tested before the number is narrowed to 16 bits below, where a larger one would wrap onto
    // another resource's number.
    if (r.bytes.size() > kMaxResource || r.number > 0xFFFF) {
      why = "dictionary " + quote(d.source->id) + ": resource \"" + typeName(r.type) + "\" " +
            std::to_string(r.number) + " has " + std::to_string(r.bytes.size()) +
            " bytes; a resource holds at most 65535";
      return false;
    }
    db.add(r.type, uint16_t(r.number), std::move(r.bytes));
  }
  all.clear();
  out.images.push_back({d.source->id, db.release()});
  // The identifier in front tells the lines of a pair's two dictionaries apart.
  for (const std::string &line : summary) out.summary.push_back(d.source->id + ": " + line);
  return true;
}

// Returns false so that callers can report and leave in one statement; error may be null.
bool fail(std::string *error, const std::string &why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool compileDictionary(const DictSource &source, const DictOptions &options, DictBuild &out, std::string *error) {
  Prepared d;
  std::string why;
  // Filled locally, so a failure leaves out as it was.
  DictBuild build;
  if (!prepareDictionary(source, options, "", d, why) || !image(d, nullptr, options, build, why))
    return fail(error, why);
  out = std::move(build);
  return true;
}

bool compilePair(const DictSource &first, const DictSource &second, const DictOptions &options, DictBuild &out,
                 std::string *error) {
  // The identifier also makes the file name, so equal ones would send both images to the same
  // file.
  if (first.id == second.id) return fail(error, "a pair needs two identifiers; both are " + quote(first.id));
  Prepared a, b;
  std::string why;
  DictBuild build;
  // Both sides are prepared before either is encoded, because each image() call also reads the
  // other side.
  if (!prepareDictionary(first, options, second.language, a, why) ||
      !prepareDictionary(second, options, first.language, b, why) || !image(a, &b, options, build, why) ||
      !image(b, &a, options, build, why))
    return fail(error, why);
  out = std::move(build);
  return true;
}

bool writeDictionaries(const std::string &folder, const DictBuild &build, std::string *error) {
  // A pair is replaced together: both files complete, or the old pair stays.
  std::vector<FileImage> files;
  // Only a pointer to the bytes is kept, so build must stay unchanged until the files are written.
  for (const DictImage &img : build.images)
    files.push_back({ResourceDbWriter::fileName(folder, identifier(img.id)), &img.bytes});
  return writeFilesAtomically(files, error);
}

}  // namespace trvtools::dictc
