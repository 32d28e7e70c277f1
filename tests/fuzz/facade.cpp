// The import facade: format recognition and dispatch as the converter reaches them, and the
// output writer over every result that parsed.
#include <array>
#include <string>

#include "common/json-writer.hpp"
#include "db/repos/importers/import.hpp"
#include "fuzz/harness.hpp"

namespace corvantis::fuzz {

Verdict FuzzFacade(std::string_view bytes) {
  // The four extensions the facade accepts and one it refuses.
  static constexpr std::array<std::string_view, 5> kExtensions = {".json", ".yaml", ".yml", ".xml", ".txt"};
  if (bytes.empty()) return {};
  const std::string name =
      "fuzz" + std::string(kExtensions[static_cast<unsigned char>(bytes.front()) % kExtensions.size()]);
  bytes.remove_prefix(1);

  StartInput();
  const auto outcome = Graph().Facade->Parse(name, bytes);
  if (Verdict verdict = CheckImport(outcome); !verdict.empty()) return verdict;
  if (!outcome) return {};
  // The converter streams the document to its file; here the pieces are dropped as they come.
  common::JsonWriter writer({2, true});
  writer.StreamTo([](std::string_view) { return common::Failure(); });
  types::WriteJson(writer, **outcome);
  const auto written = writer.Finish();
  if (!written) return "the output writer failed: " + written.error().Text();
  return {};
}

}  // namespace corvantis::fuzz
