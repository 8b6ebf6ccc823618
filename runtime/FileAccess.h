#pragma once
// Which files a template or its data may have read: the files under the allowed folders, once
// "..", symbolic links and the current folder are resolved. The pseudo file systems (/proc,
// /sys, /dev) and anything that is not a regular file (FIFOs, devices, folders) are refused
// everywhere, also when confinement is off, since reading them can hang a run or read what is
// no file. The run options that choose it:
//   "lConfineFiles"  false lets a template read any regular file (true when absent);
//   "aAllowedDirs"   the allowed folders (texts); "cProjectPath", the template's folder, is one too;
//                    a run that names none is confined to its current folder;
//   "nMaxFileSize"   the most bytes a formula file function reads, 16 MiB when absent.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Value.h"

namespace nv {

class FileAccess {
 public:
  /// The most bytes a formula file function reads when the run sets no other limit: 16 MiB.
  static constexpr size_t kDefaultMaxFileBytes = size_t{16} * 1024 * 1024;

  /// Why a path was refused.
  enum class Refusal { None, Outside, Special };

  /// An unconfined access: any regular file outside the pseudo file systems.
  FileAccess() = default;
  /// The access the run options describe (see the file comment); a non-hash is no option.
  static FileAccess FromOptions(const Value& options);

  /// Adds an allowed folder and confines the access; a folder that does not exist adds nothing.
  void Allow(std::string_view folder);
  bool Confined() const { return confined_; }
  size_t MaxFileBytes() const { return maxFileBytes_; }
  void SetMaxFileBytes(size_t maxBytes) { maxFileBytes_ = maxBytes; }

  /// Whether the file may be read. A path that names nothing is not refused: the caller finds it
  /// missing as before.
  Refusal Check(const std::string& path) const;
  /// The warning text for a refused path ("" for Refusal::None), naming the path as given.
  static std::string Describe(Refusal refusal, std::string_view path);
  /// True when the path lies in a pseudo file system (/proc, /sys, /dev) once resolved.
  static bool IsPseudoFileSystem(const std::string& path);

 private:
  bool confined_ = false;
  size_t maxFileBytes_ = kDefaultMaxFileBytes;
  /// Canonical allowed folders, each ending in "/".
  std::vector<std::string> folders_;
};

}  // namespace nv
