// The shelf: a folder's dictionaries go to the query layer's catalogue, its
// sound bases are opened here, each with its own context and lock.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "tarvik/errors.h"
#include "tarvik/sound.h"
#include "tools/common/ResourceFile.h"
#include "tools/pinyin/ChineseSound.h"
#include "tools/query/Text.h"
#include "tools/tarvik/WavCollector.h"
#include "tools/web/Web.h"

namespace tarvik::web {

using query::Fault;
using query::Status;

namespace {

// An open sound base. The engine keeps a pointer to the folder name, so the
// base never moves once opened.
struct SoundBase {
  SoundBaseInfo info;
  std::string folder;
  GlobalContext ctx{};
  std::mutex lock;  // one extraction at a time: the context holds the position
  ~SoundBase() { sSoundClose(&ctx); }
};

// A word as the base looks it up: UTF-16 units, zero-terminated, at most
// the 63 the Java binding passes; empty when the text is not UTF-8. A
// Chinese base speaks syllables: pinyin as it stands, characters by their
// reading in the dictionary given (as `tarvik sound say --dict` does).
std::vector<uint16_t> soundUnits(std::string_view word, bool chinese, const Readings &readings) {
  std::u16string text;
  if (word.empty() || word.find('\0') != std::string_view::npos) return {};
  std::string why;
  const trvtools::pinyin::ReadingDictionary dict{readings.session, query::Scope::group(readings.group)};
  if (!(chinese && trvtools::pinyin::chineseSoundText(readings.session ? &dict : nullptr, word, text, why)) &&
      !query::toUnits(word, text))
    return {};
  std::vector<uint16_t> units(text.begin(), text.begin() + ptrdiff_t(std::min<size_t>(text.size(), TRV_SOUND_WORD_SIZE - 1)));
  units.push_back(0);
  return units;
}

// The number of a word in an open base (the word count for a sequence of
// syllables of a Chinese base), -1 when it is not there.
int32_t findIn(SoundBase &b, const std::vector<uint16_t> &units) {
  int32_t number = -1;
  if (units.size() < 2 || sSoundTestWordW(&b.ctx, units.data(), &number) != 0) return -1;
  return number;
}

// The test the file kind needs: does it open as a sound base?
bool isSoundBase(const std::string &folder, uint32_t identifier) {
  GlobalContext probe{};
  int32_t words = 0;
  uint32_t language = 0;
  uint8_t byte16 = 0;
  return sSoundTestBase(&probe, identifier, folder.c_str(), &words, &language, &byte16) == 0;
}

uint32_t identifierOf(const std::string &id) {
  uint32_t code = 0;
  for (size_t i = 0; i < id.size(); ++i) code |= uint32_t(uint8_t(id[i])) << (8 * i);
  return code;
}

}  // namespace

struct Shelf::Impl {
  query::Catalogue catalogue;
  std::vector<std::unique_ptr<SoundBase>> bases;
  std::vector<SoundBaseInfo> infos;
  std::vector<std::string> problems;
  std::set<std::string> soundFiles;  // passed over by the catalogue: they are ours

  // Opens a sound base; a reason when it cannot be.
  std::string openSound(const std::string &folder, const std::string &id) {
    const std::string file = folder + id + ".prc";
    const trvtools::FileCheck check = trvtools::checkResourceFile(file, "sound base");
    if (check.outcome != trvtools::FileCheck::kOk) return check.message;
    auto b = std::make_unique<SoundBase>();
    b->folder = folder;
    b->info.file = file;
    b->info.id = id;
    if (const int code = sSoundInit(&b->ctx, identifierOf(id), &WavCollector::callback, b->folder.c_str()))
      return "cannot open sound base '" + file + "': engine code " + std::to_string(code);
    sSoundGetLangCode(&b->ctx, &b->info.language);
    b->info.wordCount = b->ctx.wordCount;
    b->info.chinese = b->ctx.isChinese != 0;
    const char *name = nullptr;
    if (sSoundGetMarketingName(&b->ctx, &name) == 0 && name != nullptr && *name != 0) b->info.name = name;
    else if (sSoundGetLanguageName(&b->ctx, &name) == 0 && name != nullptr && *name != 0) b->info.name = name;
    else b->info.name = id;
    // Header texts are single-byte; shown as UTF-8 they must be valid.
    b->info.name = query::printable(b->info.name);
    infos.push_back(b->info);
    bases.push_back(std::move(b));
    return {};
  }
};

Shelf::Shelf() : impl_(std::make_unique<Impl>()) {}
Shelf::~Shelf() = default;

const query::Catalogue &Shelf::catalogue() const { return impl_->catalogue; }
const std::vector<SoundBaseInfo> &Shelf::sounds() const { return impl_->infos; }
const std::vector<std::string> &Shelf::problems() const { return impl_->problems; }

Status Shelf::addFolder(const std::string &folderName) {
  Impl &s = *impl_;
  std::error_code ec;
  if (!std::filesystem::is_directory(folderName, ec))
    return {Fault::kCannotOpen, 0, "'" + folderName + "' is not a folder"};
  const std::string folder = folderName.ends_with('/') ? folderName : folderName + "/";
  return s.catalogue.addFolder(folder, [&](const std::string &id) -> std::string {
    if (!isSoundBase(folder, identifierOf(id))) return {};
    const std::string file = folder + id + ".prc";
    s.soundFiles.insert(file);
    if (std::string why = s.openSound(folder, id); !why.empty()) s.problems.push_back(file + ": " + why);
    return "a sound base";
  });
}

Status Shelf::finish() {
  Impl &s = *impl_;
  for (const std::string &skipped : s.catalogue.skipped()) {
    const size_t colon = skipped.find(": ");
    if (colon != std::string::npos && s.soundFiles.count(skipped.substr(0, colon)) != 0) continue;
    s.problems.push_back(skipped);
  }
  // A page lives long and is typed into: each list's approximate-search
  // index is built at its first query, not its second.
  s.catalogue.buildIndexesAtOnce();
  return s.catalogue.finish();
}

int Shelf::findSound(uint32_t language, std::string_view word, const Readings &readings) const {
  for (size_t i = 0; i < impl_->bases.size(); ++i) {
    SoundBase &b = *impl_->bases[i];
    if (b.info.language != language) continue;
    const std::vector<uint16_t> units = soundUnits(word, b.info.chinese, readings);
    const std::lock_guard<std::mutex> hold(b.lock);
    if (findIn(b, units) >= 0) return int(i);
  }
  return -1;
}

Status Shelf::wav(int base, std::string_view word, std::vector<uint8_t> &out, const Readings &readings) const {
  if (base < 0 || size_t(base) >= impl_->bases.size()) return {Fault::kOutOfRange, 0, "no such sound base"};
  SoundBase &b = *impl_->bases[size_t(base)];
  const std::vector<uint16_t> units = soundUnits(word, b.info.chinese, readings);
  const std::lock_guard<std::mutex> hold(b.lock);
  const int32_t n = findIn(b, units);
  if (n < 0) return {Fault::kOutOfRange, 0, "'" + query::shown(word) + "' is not in " + b.info.file};
  WavCollector wav;
  void *saved = b.ctx.callbackData;
  b.ctx.callbackData = &wav;
  int code = 0;
  if (n == b.info.wordCount && b.info.chinese) {
    // A sequence of syllables: each in turn, one recording.
    int32_t found = -1;
    code = sSoundPlayByTextW(&b.ctx, units.data(), &found, 1);
  } else {
    code = sSoundGetWordByNumber(&b.ctx, n);
  }
  b.ctx.callbackData = saved;
  const std::string what = "the recording of '" + query::shown(word) + "' in " + b.info.file;
  if (code == kTrvErrNoMemory) return {Fault::kUnavailable, code, what + ": out of memory"};
  if (code != 0 || !wav.complete())
    return {Fault::kDamaged, code, what + " cannot be decoded (engine code " + std::to_string(code) + ")"};
  if (wav.silent()) return {Fault::kDamaged, 0, what + " decodes to nothing (damaged base)"};
  out = wav.image();
  return {};
}

}  // namespace tarvik::web
