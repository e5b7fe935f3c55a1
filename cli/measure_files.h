#pragma once

#include <string>
#include <vector>

namespace tavrel::cli {

// Measures each file ("-" is standard input) with the Measure command, up to `jobs` at once,
// and prints one line per file in the order given, as soon as it and those before it are done:
// "<file>: File size: <n> bytes, Binary legth: <L>, Compressed length: <T> (<P>%)", or with
// `json` one JSON object. A file that fails is reported on standard error (and with `json` as
// an object with "error") and the others go on. Returns 0 when every file was measured, else 1.
int MeasureFiles(const std::vector<std::string>& files, unsigned jobs, bool json);

}  // namespace tavrel::cli
