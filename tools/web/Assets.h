// The page's own files, compiled into the program from tools/web/page/, so
// that the server reaches no file of the machine when it serves them.
#ifndef TARVIK_TOOLS_WEB_ASSETS_H
#define TARVIK_TOOLS_WEB_ASSETS_H

#include <span>
#include <string_view>

namespace tarvik::web {

struct Asset {
  std::string_view path;         // "/index.html"
  std::string_view contentType;  // "text/html; charset=utf-8"
  std::string_view body;
};

std::span<const Asset> pageAssets();

}  // namespace tarvik::web

#endif
