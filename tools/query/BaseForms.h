// Base forms of a word ("Häuser" -> "Haus", "houses" -> "house") from
// Hunspell's dictionary of its language, for words a dictionary has no entry
// for. Off for a language without an installed Hunspell dictionary: the
// folders searched are those of TARVIK_HUNSPELL_PATH (separated by ":"), else
// /usr/share/hunspell and /usr/share/myspell; a language "xx" takes xx_XX
// (en_US for English), else xx, else the first xx_* by name.
//
// Each language's dictionary is loaded once per process, the first time a
// query asks for it, and kept; calls on it from several threads take turns
// (Hunspell's own state is not safe to share).
#ifndef TARVIK_TOOLS_QUERY_BASEFORMS_H
#define TARVIK_TOOLS_QUERY_BASEFORMS_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::query {

class BaseForms {
 public:
  // The base forms of a language (the dictionary header's four-letter code,
  // first letter in the lowest byte); null when no Hunspell dictionary of it
  // is installed.
  static const BaseForms *of(uint32_t language);
  ~BaseForms();
  BaseForms(const BaseForms &) = delete;
  BaseForms &operator=(const BaseForms &) = delete;

  // The base forms Hunspell gives for word (UTF-8), each once, in its
  // order; the word itself among them when Hunspell counts it as a base form.
  std::vector<std::string> stems(std::string_view word) const;
  const std::string &file() const { return file_; }  // the .dic file

 private:
  BaseForms() = default;
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::string file_;
  mutable std::mutex mutex_;
};

// The ISO 639-1 code ("en") of a dictionary header's language code; "" when unknown.
std::string isoLanguage(uint32_t language);

}  // namespace tarvik::query

#endif
