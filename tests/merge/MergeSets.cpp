/*
 * Supplies the member lists that the merge tests compile and open. Each maker mixes words common
 * to its members with words from seeds of their own, then adds spellings that differ in case, so
 * that some headwords belong to several dictionaries and others lie close together without being
 * the same. The seeds are fixed, so a set is identical on each run. kSets ties a maker to the mode
 * its merge is opened in.
 */
#include "tests/merge/MergeSets.h"

#include <set>

namespace mergetest {

namespace {

// Removes words that occur in more than one part, which can happen because the generator's letters
// a to h can also spell "abc" or "bach". buildModel refuses a member that holds one headword
// twice.
std::vector<std::string> unite(std::initializer_list<std::vector<std::string>> parts) {
  std::set<std::string> s;
  for (const auto &p : parts) s.insert(p.begin(), p.end());
  return {s.begin(), s.end()};
}

Member member(std::string id, uint32_t version, bool unicode, std::vector<std::string> words, uint32_t density) {
  Member m;
  m.id = std::move(id);
  m.version = version;
  m.unicode = unicode;
  m.words = std::move(words);
  m.density = density;
  return m;
}

std::vector<Member> one() {
  return {member("one", 618, false, unite({generatedWords(1, 60), {"Abc", "ABC", "abc", "Haus", "haus"}}), 4)};
}

std::vector<Member> twoByte() {
  const auto common = generatedWords(7, 30);
  Member a = member("tba", 610, false, unite({common, generatedWords(2, 30), {"Haus", "haus", "Bach"}}), 5);
  // compile also writes "tbar" for this member, but open adds only the members' own ids.
  a.pair = true;
  Member b = member("tbb", 618, false, unite({common, generatedWords(3, 30), {"HAUS", "Haus", "bach"}}), 4);
  const std::string picture = "picture of tbb";
  b.meta = {{"IMG-", trvtools::Bytes(picture.begin(), picture.end())}};
  return {a, b};
}

std::vector<Member> twoWide() {
  const auto common = generatedWords(8, 25);
  // Only this member is Unicode, so it alone can hold "東京"; twb is a byte dictionary on
  // windows-1252 pages.
  Member a = member("twa", 614, true,
                    unite({common, generatedWords(4, 25), {"Äpfel", "apfel", "Haus", "東京", "Bank", "bank"}}), 4);
  Member b = member("twb", 617, false,
                    unite({common, generatedWords(5, 25), {"äpfel", "Apfel", "haus", "Haus", "BANK", "Bank"}}), 6);
  return {a, b};
}

std::vector<Member> fiveWide() {
  std::vector<Member> out;
  const auto common = generatedWords(9, 10);
  const uint32_t versions[] = {610, 612, 615, 616, 618};
  for (uint32_t d = 0; d < 5; ++d) {
    // Members 0, 2 and 4 get "straße" and 1 and 3 "Straße", while 0 and 1 get "Ecke" and the rest
    // "ecke", so the two spellings split the members differently.
    std::vector<std::string> extra = {d % 2 ? "Straße" : "straße", d < 2 ? "Ecke" : "ecke"};
    out.push_back(member("fw" + std::to_string(d), versions[d], d % 2 == 0,
                         unite({common, generatedWords(20 + d, 15), extra}), 4 + d));
  }
  out[2].pair = true;
  // The first member's second table breaks the merge's ties.
  out[0].secondTableLanguage = "engl";
  return out;
}

// Unicode members only, so that they share one compare table (the merge's
// fast search needs that), of every kind of stream; one with a secondary
// index, for the filtered lists.
std::vector<Member> fiveUnicode() {
  std::vector<Member> out;
  const auto common = generatedWords(12, 30);
  const uint32_t versions[] = {610, 613, 615, 617, 618};
  for (uint32_t d = 0; d < 5; ++d)
    out.push_back(member("fu" + std::to_string(d), versions[d], true,
                         unite({common, generatedWords(40 + d, 40), {d % 2 ? "Straße" : "straße", "Ecke"}}), 4 + d));
  // Every third word gets an index item that leads back to it. The words are in byte order with
  // "Ecke" first, so the first item is "sEcke".
  for (size_t i = 0; i < out[4].words.size(); i += 3)
    out[4].secondary.push_back(trvtools::dictc::DictSecondaryItem::of("s" + out[4].words[i], {out[4].words[i]}));
  return out;
}

std::vector<Member> thirtyTwo(bool unicode) {
  std::vector<Member> out;
  const auto common = generatedWords(11, 6);
  for (uint32_t d = 0; d < 32; ++d) {
    std::vector<std::string> extra;
    // Of the 11 members with d divisible by 3, the six even ones add "dach" and the five odd ones
    // "Dach".
    if (d % 3 == 0) extra.push_back(d % 2 ? "Dach" : "dach");
    out.push_back(member((unicode ? "w" : "b") + std::to_string(d), 610 + d % 9, unicode && d % 2 == 0,
                         unite({common, generatedWords(100 + d, 8), extra}), 4 + d % 5));
  }
  return out;
}

// SetSpec::make takes no arguments, so each mode needs a function of its own.
std::vector<Member> thirtyTwoByte() { return thirtyTwo(false); }
std::vector<Member> thirtyTwoWide() { return thirtyTwo(true); }

}  // namespace

// The flag has to suit the members: sets marked false hold byte dictionaries only, since
// buildModel reads no words from a Unicode member in a byte merge.
const SetSpec kSets[] = {
    {"one", false, one},
    {"twoByte", false, twoByte},
    {"twoWide", true, twoWide},
    {"fiveWide", true, fiveWide},
    {"fiveUnicode", true, fiveUnicode},
    {"thirtyTwoByte", false, thirtyTwoByte},
    {"thirtyTwoWide", true, thirtyTwoWide},
};
// The header declares kSets without a bound, so its size is known only here.
const size_t kSetCount = std::size(kSets);

std::vector<Member> cacheMembers(bool unicode) {
  const auto common = generatedWords(31, 40);
  // The 49-character word stands out, as generated words have at most 6 letters.
  Member a = member(unicode ? "cwa" : "cma", 616, unicode,
                    unite({common, generatedWords(32, 140), {std::string(45, 'c') + "long"}}), 4);
  Member b = member(unicode ? "cwb" : "cmb", 618, false, unite({common, generatedWords(33, 140)}), 5);
  return {a, b};
}

}  // namespace mergetest
