// JSON output of the tool's commands: one value a line, as programs read it.
#ifndef TARVIK_TOOLS_TARVIK_JSONOUT_H
#define TARVIK_TOOLS_TARVIK_JSONOUT_H

#include <nlohmann/json.hpp>
#include <string>

namespace tarvik {

using json = nlohmann::ordered_json;

// j on one line; bytes that are not UTF-8 become U+FFFD rather than failing.
inline std::string dumpLine(const json &j) { return j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"; }

}  // namespace tarvik

#endif
