// Shared by the CC-CEDICT tests: what a query finds in a compiled Chinese
// dictionary, asked through the engine's exported functions as a host asks.
#ifndef TARVIK_TESTS_CEDICT_SUPPORT_H
#define TARVIK_TESTS_CEDICT_SUPPORT_H

#include <cstdint>
#include <set>
#include <string>

#include "tarvik/decoder.h"

namespace cedicttest {

// How far a lookup follows the secondary index: the first item equal to the
// query (what `tarvik dict lookup` follows today), or every equal item.
enum class Items { kFirst, kEvery };

// The headwords (UTF-8) a query finds: the words equal to it under the
// dictionary's collation, and the words the equal secondary items lead to.
// The filter state is 0 on return. Fails the test on an engine error.
std::set<std::string> found(ExtractorContext *ctx, const std::string &query, Items items);

// The headword the filter shows for a query: ExtractorDoFilter chooses the
// list, ExtractorGetWordByTextW selects in it; a secondary item stands for
// the words its values name. The filter state is 0 on return.
std::set<std::string> filtered(ExtractorContext *ctx, const std::string &query);

}  // namespace cedicttest

#endif
