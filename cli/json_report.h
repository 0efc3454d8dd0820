#pragma once

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/warnings.h"

namespace wyrmeld::cli {

// The outcome of one compile as one JSON object:
//
//   {"source": "robot.dna", "output": "robot.kvo", "status": 1,
//    "diagnostics": [{"line": 3, "message": "...", "english": "...", "note": "..."}],
//    "warnings": [{"name": "trailing-operator", "line": 3, "column": 9, "length": 1,
//                  "text": "...", "hint": "..."}]}
//
// "warnings" is there only when warnings were asked for. Bytes of the source
// that are not UTF-8 (a note quotes the source) become U+FFFD.
std::string CompileReport(const std::string& source, const std::string& output, int status,
                          const std::vector<Diagnostic>& diagnostics, const std::vector<Warning>* warnings);

}  // namespace wyrmeld::cli
