/*
 * Gathers dictionary files, reads their headers and sorts them into groups that can be merged.
 * Files come in through add(), singly or by folder; a file is checked, opened for its header and
 * closed again before it joins the list. finish() follows the last addition: it forms the groups,
 * gives members from several folders one folder of links, and copies the collation for their
 * joined answers. Groups and masses refer to dictionaries by index, so entries must keep their
 * places.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "tarvik/errors.h"
#include "tarvik/merge.h"
#include "tools/common/ResourceFile.h"
#include "tools/query/CatalogueImpl.h"
#include "tools/query/Engine.h"

namespace tarvik::query {

namespace fs = std::filesystem;

namespace {

// The longest folder the container composes a file name from.
constexpr size_t kMaxFolder = 1015;

std::string pairText(uint32_t language, uint32_t pair) { return codeLetters(language) + " to " + codeLetters(pair); }

// FOLDER/ID.prc split as the container composes file names.
Status parsePath(const std::string &file, DictionaryInfo &d) {
  const size_t slash = file.rfind('/');
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  d.file = file;
  d.folder = slash == std::string::npos ? "./" : file.substr(0, slash + 1);
  // ".prc" and an ID of 1 to 4 bytes make 5 to 8; the limit also keeps the ID within the 32-bit
  // identifier.
  if (!name.ends_with(".prc") || name.size() < 5 || name.size() > 8)
    return {Fault::kBadQuery, 0,
            "a dictionary must be a file FOLDER/ID.prc, ID being 1 to 4 bytes, not '" + file + "'"};
  if (d.folder.size() > kMaxFolder)
    return {Fault::kBadQuery, 0,
            "the folder of '" + file + "' is longer than " + std::to_string(kMaxFolder) + " bytes"};
  d.id = name.substr(0, name.size() - 4);
  d.identifier = 0;
  // The first byte goes lowest: "AB" (0x41, 0x42) becomes 0x4241. uint8_t keeps bytes above 0x7F
  // from being sign-extended.
  for (size_t i = 0; i < d.id.size(); ++i) d.identifier |= uint32_t(uint8_t(d.id[i])) << (8 * i);
  return {};
}

// The dictionary is open for the length of this call: o closes it on return, so whatever is kept
// must be copied out here.
Status readHeader(DictionaryInfo &d, std::vector<uint16_t> &masses) {
  const trvtools::FileCheck check = trvtools::checkResourceFile(d.file, "dictionary");
  if (check.outcome != trvtools::FileCheck::kOk)
    return {check.outcome == trvtools::FileCheck::kDamaged ? Fault::kDamaged : Fault::kCannotOpen, 0, check.message};
  OpenDictionary o;
  if (const int code = o.open(d)) return engineStatus(d.file, code);
  ExtractorContext *c = o.ctx();
  d.language = c->language;
  d.pairLanguage = c->pairLanguage;
  d.pairIdentifier = c->pairDictId;
  d.unicode = c->isUnicode != 0;
  d.wordCount = o.wordCount();
  d.name = o.headerString(TRV_DICT_STRING_FULL_NAME);
  if (d.name.empty()) d.name = o.headerString(TRV_DICT_STRING_SHORT_NAME);
  if (d.name.empty()) d.name = d.id;
  masses = massesOf(c->compareTable);
  return {};
}

// Copies a wide compare table held by the engine.
std::vector<uint16_t> copyTable(const void *table, uint32_t bytes) {
  // Rounded up for an odd count: 7 bytes need 4 units. A missing table gives an empty vector.
  std::vector<uint16_t> out((bytes + 1) / 2);
  if (table != nullptr && bytes != 0)
    std::memcpy(out.data(), table, bytes);
  else
    out.clear();
  return out;
}

}  // namespace

Catalogue::Catalogue() : impl_(std::make_unique<Impl>()) {}

Catalogue::~Catalogue() {
  // The error_code overload keeps failures from throwing out of the destructor. remove_all deletes
  // the links without following them, so the dictionaries they point to stay.
  std::error_code ec;
  for (const std::string &f : impl_->linkFolders) fs::remove_all(f, ec);
}

const std::vector<DictionaryInfo> &Catalogue::dictionaries() const { return impl_->dictionaries; }
const std::vector<Group> &Catalogue::groups() const { return impl_->groups; }
const std::vector<std::string> &Catalogue::skipped() const { return impl_->skipped; }

int Catalogue::find(std::string_view id) const {
  for (size_t i = 0; i < impl_->dictionaries.size(); ++i)
    if (impl_->dictionaries[i].id == id) return int(i);
  return -1;
}

Status Catalogue::addFile(const std::string &file) {
  DictionaryInfo d;
  if (Status s = parsePath(file, d); !s.ok()) return s;
  std::error_code ec;
  // Two spellings of one file compare equal by canonical path; if that fails, the path as given
  // serves.
  fs::path same = fs::weakly_canonical(file, ec);
  if (ec) same = file;
  // A dictionary named twice (itself and through its folder) counts once.
  if (std::find(impl_->seen.begin(), impl_->seen.end(), same) != impl_->seen.end()) return {};
  std::vector<uint16_t> masses;
  if (Status s = readHeader(d, masses); !s.ok()) return s;
  // A file whose header failed does not get here, so it may be added again later. dictionaries and
  // masses grow together, one index serving both.
  impl_->seen.push_back(same);
  impl_->dictionaries.push_back(std::move(d));
  impl_->masses.push_back(std::move(masses));
  return {};
}

// Takes the folder's own .prc files, not those in subfolders. accept returns the reason to refuse
// an ID, or "" to take it. A refused or failing file is noted in skipped and the rest go on; an
// unreadable folder is an error.
Status Catalogue::addFolder(const std::string &folder, const std::function<std::string(const std::string &)> &accept) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".prc" && it->is_regular_file(ec)) names.push_back(it->path().filename().string());
  if (ec) return {Fault::kCannotOpen, 0, "cannot read the folder '" + folder + "': " + ec.message()};
  // Directory order is unspecified; sorting gives the dictionaries, and so the groups and their
  // members, a repeatable order.
  std::sort(names.begin(), names.end());
  const std::string prefix = folder.empty() ? "./" : folder.back() == '/' ? folder : folder + "/";
  for (const std::string &n : names) {
    const std::string file = prefix + n;
    // Leaves at least one byte: for std::filesystem a file named just ".prc" has no extension, so
    // it was not collected.
    const std::string id = n.substr(0, n.size() - 4);
    if (accept)
      if (const std::string why = accept(id); !why.empty()) {
        impl_->skipped.push_back(file + ": " + why);
        continue;
      }
    if (Status s = addFile(file); !s.ok()) impl_->skipped.push_back(file + ": " + s.message);
  }
  return {};
}

Status Catalogue::add(const std::string &path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return addFolder(path);
  return addFile(path);
}

Status Catalogue::finish() {
  Impl &c = *impl_;
  c.finished = true;
  c.groups.clear();
  // Dictionaries of a pair first; then those without a pair language join
  // the first group of their language.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < c.dictionaries.size(); ++i) {
      DictionaryInfo &d = c.dictionaries[i];
      const bool paired = d.pairLanguage != d.language;
      if (paired != (pass == 0)) continue;
      // With 0 = en/en, 1 = en/de and 2 = en/fr, the first pass makes groups {1} and {2}; the
      // second puts 0 with 1, giving {0, 1} and {2}. If its language has no group yet, a
      // dictionary without a pair starts one, which later ones join.
      auto g = std::find_if(c.groups.begin(), c.groups.end(), [&](const Group &g) {
        return g.language == d.language && (!paired || g.pairLanguage == d.pairLanguage);
      });
      if (g == c.groups.end()) g = c.groups.insert(c.groups.end(), Group{d.language, d.pairLanguage, {}});
      g->members.push_back(int(i));
      std::sort(g->members.begin(), g->members.end());
    }
  // Members are in ascending order, so members[0] is the group's earliest dictionary. Group
  // numbers are written into the dictionaries after this sort, because it moves the groups.
  std::sort(c.groups.begin(), c.groups.end(),
            [](const Group &a, const Group &b) { return a.members[0] < b.members[0]; });
  for (size_t g = 0; g < c.groups.size(); ++g)
    for (const int m : c.groups[g].members) c.dictionaries[m].group = int(g);

  c.orders.assign(c.groups.size(), {});
  c.groupFolders.assign(c.groups.size(), "");
  for (size_t g = 0; g < c.groups.size(); ++g) {
    const Group &group = c.groups[g];
    const DictionaryInfo &first = c.dictionaries[group.members[0]];
    c.groupFolders[g] = first.folder;
    if (group.members.size() < 2) continue;
    if (group.members.size() > TRV_MERGE_MAX_DICTIONARIES)
      return {Fault::kBadQuery, 0,
              std::to_string(group.members.size()) + " dictionaries of the pair " +
                  pairText(group.language, group.pairLanguage) + ": at most " +
                  std::to_string(TRV_MERGE_MAX_DICTIONARIES) + " can be merged"};
    // The merger opens every member (and its pair) from one folder: members
    // of several folders are reached through a folder of links.
    bool oneFolder = true;
    for (const int m : group.members) oneFolder = oneFolder && c.dictionaries[m].folder == first.folder;
    if (!oneFolder) {
      char pattern[] = "/tmp/tarvik-merge-XXXXXX";
      if (mkdtemp(pattern) == nullptr) return {Fault::kUnavailable, 0, "cannot make a folder of links in /tmp"};
      // Recorded before the first link is made, so the destructor removes the folder even if a
      // link fails.
      c.linkFolders.push_back(pattern);
      const std::string links = std::string(pattern) + "/";
      c.groupFolders[g] = links;
      std::map<std::string, std::string> linked;  // name -> target
      auto link = [&](const std::string &target, const std::string &name) -> Status {
        std::error_code ec;
        // A relative target would be resolved from the folder of links, not the working directory.
        const std::string absolute = fs::absolute(target, ec).string();
        // A name can come up twice, as when two members share a pair dictionary or one is the
        // other's pair. The same target is then accepted; a different one is an error, since the
        // folder holds one file per name.
        const auto [at, added] = linked.emplace(name, absolute);
        if (!added) {
          if (at->second == absolute) return {};
          return {
              Fault::kBadQuery, 0,
              "two dictionaries of different folders are both named " + name + ": " + at->second + " and " + absolute};
        }
        if (symlink(absolute.c_str(), (links + name).c_str()) != 0)
          return {Fault::kUnavailable, 0, "cannot link " + absolute + " into " + links};
        return {};
      };
      for (const int m : group.members)
        if (Status s = link(c.dictionaries[m].file, c.dictionaries[m].id + ".prc"); !s.ok()) return s;
      for (const int m : group.members) {
        const DictionaryInfo &d = c.dictionaries[m];
        if (d.pairIdentifier == 0) continue;
        const std::string pairFile = d.folder + codeLetters(d.pairIdentifier) + ".prc";
        if (access(pairFile.c_str(), F_OK) == 0)
          if (Status s = link(pairFile, codeLetters(d.pairIdentifier) + ".prc"); !s.ok()) return s;
      }
    }
    // The merged collation orders the group's joined answers as the merged
    // list orders its headwords; without a merge, the first member's.
    MergeContext m{};
    int code = MergeInit(&m, uint32_t(group.members.size()), nullptr, nullptr, c.groupFolders[g].c_str(),
                         group.language, group.pairLanguage, 1);
    for (size_t k = 0; code == 0 && k < group.members.size(); ++k)
      code = MergeAddDictionary(&m, c.dictionaries[group.members[k]].identifier);
    if (code == 0) {
      c.orders[g].primary = copyTable(m.sortTable, m.sortTableSize);
      c.orders[g].secondary = copyTable(m.secondSortTable, m.secondSortTableSize);
    }
    // Closes after a failed step too, and after the copies above, which read the merger's own
    // tables.
    MergeClose(&m);
    // A failed merge does not fail finish(): the group stays and is ordered by its first member's
    // tables. Failing to open that member does.
    if (code != 0) {
      OpenDictionary o;
      if (const int open = o.open(first)) return engineStatus(first.file, open);
      c.orders[g].primary = copyTable(o.ctx()->compareTable, o.ctx()->compareTableSize);
      c.orders[g].secondary = copyTable(o.ctx()->compareTable2, o.ctx()->compareTable2Size);
    }
  }
  return {};
}

}  // namespace tarvik::query
