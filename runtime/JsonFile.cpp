/*
 * Reads a file or text as a JSON object and turns each failure into a message that names the
 * input. ReadJsonObjectFile uses stat first, so a missing path or a directory is reported before
 * opening. It then reads the whole file and hands the text to DecodeJsonObjectText, which adds
 * DecodeJson's line, column and message, and refuses a value that is not an object.
 */
#include "JsonFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Json.h"

namespace nv {

std::optional<Value> ReadJsonObjectFile(const std::string& path, std::string& error) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    error = path + ": " + (errno == ENOENT ? std::string("no such file") : std::strerror(errno));
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) {
    error = path + ": is a directory";
    return std::nullopt;
  }
  // Binary mode passes the bytes to the decoder unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read (" + std::strerror(errno) + ")";
    return std::nullopt;
  }
  std::ostringstream content;
  content << in.rdbuf();
  // An empty file is not an error here; the decoder then reports it as not valid JSON.
  if (in.bad()) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  return DecodeJsonObjectText(content.str(), path, error);
}

std::optional<Value> DecodeJsonObjectText(const std::string& text, const std::string& name, std::string& error) {
  bool ok = false;
  std::string parseError;
  Value value = DecodeJson(text, ok, &parseError);
  if (!ok) {
    error = name + ": not valid JSON (" + parseError + ")";
    return std::nullopt;
  }
  if (!value.IsHash()) {
    error = name + ": not a JSON object";
    return std::nullopt;
  }
  return value;
}

}  // namespace nv
