/*
 * Finds the base forms of a word with the Hunspell dictionary installed for its language. A
 * language code is mapped to a two-letter code, which selects an .aff and .dic pair in the search
 * folders; the pair is loaded on first request and kept for the life of the process. Callers get a
 * shared object, or null when there is no dictionary, and ask it for stems in UTF-8, converted to
 * and from the dictionary's encoding. One lock guards the table of loaded dictionaries and
 * another, per object, the calls into Hunspell. A build without Hunspell answers null for every
 * language.
 */
#include "tools/query/BaseForms.h"

#if TARVIK_HUNSPELL
#include <hunspell.h>
#endif
#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "tools/query/Query.h"

namespace tarvik::query {

namespace fs = std::filesystem;

namespace {

constexpr struct {
  const char *code, *iso;
} kLanguages[] = {{"engl", "en"}, {"germ", "de"}, {"fren", "fr"}, {"ital", "it"}, {"span", "es"}, {"cast", "es"},
                  {"port", "pt"}, {"dutc", "nl"}, {"swed", "sv"}, {"dani", "da"}, {"norw", "nb"}, {"finn", "fi"},
                  {"icel", "is"}, {"poli", "pl"}, {"czec", "cs"}, {"slvk", "sk"}, {"slvn", "sl"}, {"croa", "hr"},
                  {"serb", "sr"}, {"hung", "hu"}, {"roma", "ro"}, {"bulg", "bg"}, {"russ", "ru"}, {"ukra", "uk"},
                  {"gree", "el"}, {"turk", "tr"}, {"lith", "lt"}, {"latv", "lv"}, {"esto", "et"}, {"ctln", "ca"},
                  {"ctnn", "ca"}, {"hebr", "he"}, {"lati", "la"}, {"arme", "hy"}, {"arab", "ar"}};

// Text from one encoding to another (iconv); false when it does not convert.
[[maybe_unused]] bool convert(const std::string &from, const std::string &to, std::string_view text, std::string &out) {
  // iconv_open takes the target encoding first, hence the swapped arguments.
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == iconv_t(-1)) return false;
  out.assign(text.size() * 4 + 4, '\0');
  char *in = const_cast<char *>(text.data()), *o = out.data();
  size_t left = text.size(), room = out.size();
  // Success needs all input consumed as well as no error. The buffer allows four bytes for each
  // input byte and four more.
  const bool ok = iconv(cd, &in, &left, &o, &room) != size_t(-1) && left == 0;
  iconv_close(cd);
  // room is what iconv left unused, so this cuts the padding off behind the converted text.
  out.resize(out.size() - room);
  return ok;
}

// The .aff file of a language in the folders searched, "" when none.
[[maybe_unused]] std::string findAffix(const std::string &iso) {
  // A non-empty variable replaces the default folders and does not add to them.
  const char *env = std::getenv("TARVIK_HUNSPELL_PATH");
  const std::string path = env != nullptr && *env != 0 ? env : "/usr/share/hunspell:/usr/share/myspell";
  std::string upper = iso;
  // Relies on the code being lower-case a to z, as all those in kLanguages are.
  for (char &c : upper) c = char(c - 'a' + 'A');
  // The country is guessed by doubling the code: "de" gives "de_DE". Where that fails, as for
  // "uk", whose files are usually "uk_UA", the scan of the folder below finds them.
  const std::string preferred = iso == "en" ? "en_US" : iso + "_" + upper;
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find(':', at);
    if (end == std::string::npos) end = path.size();
    const fs::path folder = path.substr(at, end - at);
    at = end + 1;
    // Both files must exist, since the caller derives the .dic name from the .aff name returned
    // here.
    auto usable = [&](const std::string &stem) {
      std::error_code ec;
      return fs::is_regular_file(folder / (stem + ".aff"), ec) && fs::is_regular_file(folder / (stem + ".dic"), ec);
    };
    for (const std::string &stem : {preferred, iso})
      if (usable(stem)) return (folder / (stem + ".aff")).string();
    std::vector<std::string> others;
    std::error_code ec;
    // The error_code forms do not throw for a folder that is missing or unreadable; it yields no
    // names and the next folder is tried.
    for (fs::directory_iterator it(folder, ec), last; !ec && it != last; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.starts_with(iso + "_") && name.ends_with(".aff") && usable(name.substr(0, name.size() - 4)))
        others.push_back(name);
    }
    // Directory order is unspecified; sorting makes the choice the same on every run.
    std::sort(others.begin(), others.end());
    if (!others.empty()) return (folder / others[0]).string();
  }
  return "";
}

}  // namespace

std::string isoLanguage(uint32_t language) {
  const std::string letters = codeLetters(language);
  for (const auto &l : kLanguages)
    if (letters == l.code) return l.iso;
  return "";
}

#if TARVIK_HUNSPELL

// Owns the Hunspell handle and frees it with the object.
struct BaseForms::Handle {
  Hunhandle *h = nullptr;
  std::string encoding;  // the dictionary's ("UTF-8", "ISO8859-1", ...)
  ~Handle() {
    if (h) Hunspell_destroy(h);
  }
};

const BaseForms *BaseForms::of(uint32_t language) {
  static std::mutex mutex;
  // By search path and language: tests point the path at dictionaries of their own.
  static std::map<std::pair<std::string, uint32_t>, std::unique_ptr<BaseForms>> loaded;
  const char *env = std::getenv("TARVIK_HUNSPELL_PATH");
  std::lock_guard<std::mutex> lock(mutex);
  // The entry is made before loading and starts as null. A failed search therefore stays recorded,
  // and later calls for the same path and language return null without looking at the disk again.
  auto [at, added] = loaded.try_emplace({env ? env : "", language});
  if (!added) return at->second.get();
  const std::string iso = isoLanguage(language);
  const std::string affix = iso.empty() ? "" : findAffix(iso);
  if (affix.empty()) return nullptr;
  std::unique_ptr<BaseForms> b(new BaseForms);
  b->handle_ = std::make_unique<Handle>();
  b->file_ = affix.substr(0, affix.size() - 4) + ".dic";
  b->handle_->h = Hunspell_create(affix.c_str(), b->file_.c_str());
  if (b->handle_->h == nullptr) return nullptr;
  const char *encoding = Hunspell_get_dic_encoding(b->handle_->h);
  b->handle_->encoding = encoding ? encoding : "ISO8859-1";
  // Entries are never removed, so the pointer handed out stays valid while the process runs.
  at->second = std::move(b);
  return at->second.get();
}

// Defined here because destroying handle_ needs the complete Handle type.
BaseForms::~BaseForms() = default;

std::vector<std::string> BaseForms::stems(std::string_view word) const {
  std::vector<std::string> out;
  const bool utf8 = handle_->encoding == "UTF-8" || handle_->encoding == "utf-8";
  std::string asked;
  if (utf8) asked = word;
  else if (!convert("UTF-8", handle_->encoding, word, asked)) return out;
  // Threads share this object and its one Hunspell handle, so calls into it take turns. The
  // conversion above needs no lock.
  std::lock_guard<std::mutex> lock(mutex_);
  char **list = nullptr;
  const int n = Hunspell_stem(handle_->h, &list, asked.c_str());
  for (int i = 0; i < n; ++i) {
    std::string stem;
    if (utf8) stem = list[i];
    else if (!convert(handle_->encoding, "UTF-8", list[i], stem)) continue;
    // Keeps Hunspell's order and drops repeats.
    if (std::find(out.begin(), out.end(), stem) == out.end()) out.push_back(std::move(stem));
  }
  // The list belongs to Hunspell and must be freed by it, with the count it returned.
  if (list) Hunspell_free_list(handle_->h, &list, n);
  return out;
}

#else  // built without Hunspell (a cross build): no base forms

struct BaseForms::Handle {};
// Null is also the answer for a language without a dictionary, so callers need no separate case
// for this build.
const BaseForms *BaseForms::of(uint32_t) { return nullptr; }
BaseForms::~BaseForms() = default;
std::vector<std::string> BaseForms::stems(std::string_view) const { return {}; }

#endif

}  // namespace tarvik::query
