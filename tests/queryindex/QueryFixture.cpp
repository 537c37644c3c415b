/*
 * Chains writing dictd source, importing, compiling and saving; a failed step fails the test
 * through EXPECT_TRUE but does not stop the function, so a path comes back regardless.
 */
#include "tests/queryindex/QueryFixture.h"

#include <gtest/gtest.h>

#include "tools/dictimport/DictImport.h"

namespace querytest {

std::string build(const trvtest::TempDir &dir, const std::string &stem, const std::vector<std::string> &keys,
                  std::string id) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const std::string &k : keys) entries.emplace_back(k, k + "\n article of " + k + "\n");
  const std::string index = trvtest::writeDictd(dir, "src/" + stem, entries);
  const std::string out = dir.mkdir("dicts") + "/";
  trvtools::dictc::DictSource source;
  trvtools::dictimport::ImportReport report;
  trvtools::dictc::DictBuild built;
  std::string error;
  EXPECT_TRUE(trvtools::dictimport::importDictionary(index, {}, source, report, &error)) << error;
  // Must precede compiling, as the returned path uses this id: "enx" gives dicts/enx.prc.
  if (!id.empty()) source.id = id;
  // The && skips writing when compiling fails, leaving that step's error to be shown.
  EXPECT_TRUE(trvtools::dictc::compileDictionary(source, {}, built, &error) &&
              trvtools::dictc::writeDictionaries(out, built, &error))
      << error;
  return out + source.id + ".prc";
}

}  // namespace querytest
