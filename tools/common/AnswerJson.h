// The query layer's answers as JSON, one form for every host that prints or
// serves them: `tarvik dict lookup|match|fuzzy --json` and the web page's API
// give the same objects for the same question because both take them from
// here.
#ifndef TARVIK_TOOLS_COMMON_ANSWERJSON_H
#define TARVIK_TOOLS_COMMON_ANSWERJSON_H

#include <nlohmann/json.hpp>

#include "tools/query/Query.h"

namespace trvtools {

using json = nlohmann::ordered_json;

// An article: {"dict": NAME, "word": HEADWORD, "definition": TEXT,
// "via": FORM (reached through another form), "baseFormOf": QUERY (reached
// because a base form of the query is its headword), "pieces": [[STYLE, TEXT]...]}.
inline json articleJson(const tarvik::query::Catalogue &c, const tarvik::query::Article &a, std::string_view query) {
  json r = {{"dict", c.dictionaries()[size_t(a.dictionary)].name}, {"word", a.headword}, {"definition", a.text()}};
  if (a.reach == tarvik::query::Reach::kOtherForm) r["via"] = a.via;
  if (a.reach == tarvik::query::Reach::kBaseForm) r["baseFormOf"] = query;
  json pieces = json::array();
  for (const tarvik::query::Piece &p : a.pieces) pieces.push_back(json::array({p.style, p.text}));
  r["pieces"] = std::move(pieces);
  return r;
}

// A match list: plain words for a catalogue of one dictionary, else objects
// {"word", "dicts": [NAME...]}; ranked answers (lev, fuzzy) are objects with
// "distance" either way.
inline json matchesJson(const tarvik::query::Catalogue &c, const tarvik::query::MatchList &m, bool ranked) {
  const bool one = c.dictionaries().size() == 1;
  json list = json::array();
  for (const tarvik::query::Match &w : m.matches) {
    if (one && !ranked) {
      list.push_back(w.word);
      continue;
    }
    json r = {{"word", w.word}};
    if (ranked) r["distance"] = w.distance;
    if (!one) {
      json names = json::array();
      for (const int d : w.dictionaries) names.push_back(c.dictionaries()[size_t(d)].name);
      r["dicts"] = std::move(names);
    }
    list.push_back(std::move(r));
  }
  return list;
}

}  // namespace trvtools

#endif
