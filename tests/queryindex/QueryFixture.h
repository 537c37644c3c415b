// What the query layer's index and base-form tests share: small dictionaries
// compiled at test time through the importers.
#ifndef TARVIK_TESTS_QUERYINDEX_QUERYFIXTURE_H
#define TARVIK_TESTS_QUERYINDEX_QUERYFIXTURE_H

#include <string>
#include <vector>

#include "tests/testsupport/TestSupport.h"

namespace querytest {

// Compiles a dictd database of these keys, each with the article "KEY\n
// article of KEY", into dir/dicts/; stem is "freedict-LLL-LLL" so that the
// languages follow from it, and the identifier too unless id is given.
// Returns the dictionary's path (ADD_FAILURE when the build fails).
std::string build(const trvtest::TempDir &dir, const std::string &stem, const std::vector<std::string> &keys,
                  std::string id = "");

}  // namespace querytest

#endif
