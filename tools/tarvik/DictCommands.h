// The commands of `tarvik dict`, one table entry each.
#ifndef TARVIK_TOOLS_TARVIK_DICTCOMMANDS_H
#define TARVIK_TOOLS_TARVIK_DICTCOMMANDS_H

#include "tools/tarvik/Cli.h"

namespace tarvik {

extern const Command kDictBuildCommand, kDictInfoCommand, kDictListCommand, kDictLookupCommand, kDictMatchCommand,
    kDictFuzzyCommand, kDictServeCommand;

}  // namespace tarvik

#endif
