/*
 * Builds the compile report as a JSON tree and returns it as one line of text, without a line
 * break at the end.
 */
#include "cli/json_report.h"

#include <nlohmann/json.hpp>

#include "compiler/messages.h"

namespace wyrmeld::cli {

std::string CompileReport(const std::string& source, const std::string& output, int status,
                          const std::vector<Diagnostic>& diagnostics, const std::vector<Warning>* warnings)
{
    // The ordered variant keeps keys in the order they are added; the plain json type would sort
    // them by name.
    nlohmann::ordered_json report = {{"source", source}, {"output", output}, {"status", status}};
    // Made an array explicitly, so a compile without diagnostics gives [] and not null.
    nlohmann::ordered_json& list = report["diagnostics"] = nlohmann::ordered_json::array();
    for (const Diagnostic& diagnostic : diagnostics) {
        list.push_back({{"line", diagnostic.line},
                        {"message", std::string(diagnostic.message)},
                        {"english", std::string(message::EnglishMeaning(diagnostic.message))},
                        {"note", diagnostic.note}});
    }
    // The ordered object stores its members in a vector, so adding this key can move them; the
    // reference to the diagnostics list must not be used from here on.
    if (warnings != nullptr) {
        nlohmann::ordered_json& found = report["warnings"] = nlohmann::ordered_json::array();
        for (const Warning& warning : *warnings) {
            found.push_back({{"name", std::string(WarningName(warning.kind))},
                             {"line", warning.line},
                             {"column", warning.column},
                             {"length", warning.length},
                             {"text", warning.text},
                             {"hint", warning.hint}});
        }
    }
    // An indent of -1 puts everything on one line, and false leaves non-ASCII characters
    // unescaped. With the default error handler, a byte that is not UTF-8 would make dump throw.
    return report.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace wyrmeld::cli
