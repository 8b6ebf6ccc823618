#pragma once
// Reading a JSON object from a file with the reason it could not be read, for callers that must
// tell a user which input failed and why.

#include <optional>
#include <string>

#include "Value.h"

namespace nv {

/// The JSON object held by the file at path. On failure: nothing, and error names the file and
/// the reason ("no such file", "is a directory", "cannot be read (...)", "not valid JSON (...)",
/// "not a JSON object").
std::optional<Value> ReadJsonObjectFile(const std::string& path, std::string& error);
/// The JSON object of text read from an input called name (in the messages), as above.
std::optional<Value> DecodeJsonObjectText(const std::string& text, const std::string& name, std::string& error);

}  // namespace nv
