/*
 * Decides whether a path may be read by resolving it to its canonical form and comparing that with
 * canonical allowed folders, each kept with a trailing slash. FromOptions reads the size limit
 * first, so it applies even when confinement is off, and only then builds the folder list. Check
 * refuses pseudo file systems and entries that are neither regular files nor folders before it
 * looks at confinement, so those refusals hold for unconfined access too.
 */
#include "FileAccess.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "Accessors.h"
#include "Runtime.h"

namespace nv {

namespace {

// The canonical form of an existing path (every "..", "." and symbolic link resolved), or "".
std::string CanonicalPath(const std::string& path) {
  // Empty paths and paths holding NUL, CR or LF resolve to "", the same as a path that names
  // nothing.
  if (!IsUsablePath(path)) return "";
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(path, error);
  return error ? std::string() : canonical.string();
}

std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

bool IsUnder(const std::string& canonical, const std::string& folderWithSlash) {
  // The slash stops "/data/ab" passing for folder "/data/a/", while "/data/a" itself becomes
  // "/data/a/" and is allowed.
  return WithTrailingSlash(canonical) == folderWithSlash || canonical.starts_with(folderWithSlash);
}

bool IsPseudoCanonical(const std::string& canonical) {
  static constexpr std::array<std::string_view, 3> kPseudo = {"/proc/", "/sys/", "/dev/"};
  const std::string folder = WithTrailingSlash(canonical);
  return std::any_of(kPseudo.begin(), kPseudo.end(), [&](std::string_view p) { return folder.starts_with(p); });
}

}  // namespace

FileAccess FileAccess::FromOptions(const Value& options) {
  FileAccess access;
  const Value confine = HGet(options, "lConfineFiles");
  const Value maxBytes = HGet(options, "nMaxFileSize");
  if (maxBytes.IsNumber() && ValorADouble(maxBytes) >= 0) {
    // Clamping to 9e18 keeps the cast inside size_t; a negative or non-numeric value keeps the 16
    // MiB default.
    access.maxFileBytes_ = static_cast<size_t>(std::min(ValorADouble(maxBytes), 9.0e18));
  }
  // Only an explicit logical false turns confinement off; absent or non-logical values confine.
  if (confine.IsLogical() && !confine.AsBool()) return access;
  access.confined_ = true;
  const Value folders = HGet(options, "aAllowedDirs");
  if (folders.IsArray()) {
    for (size_t i = 1; i <= folders.Len(); ++i) access.Allow(ValorAString(folders.Item(i)));
  }
  const std::string project = AllTrim(ValorAString(HGet(options, "cProjectPath")));
  if (!project.empty()) access.Allow(project);
  // Without this, a confined access whose folders all failed to resolve would refuse every path as
  // Outside.
  if (access.folders_.empty()) access.Allow(".");
  return access;
}

void FileAccess::Allow(std::string_view folder) {
  confined_ = true;
  const std::string canonical = CanonicalPath(std::string(folder.empty() ? "." : folder));
  if (canonical.empty()) return;
  const std::string withSlash = WithTrailingSlash(canonical);
  if (std::find(folders_.begin(), folders_.end(), withSlash) == folders_.end()) folders_.push_back(withSlash);
}

FileAccess::Refusal FileAccess::Check(const std::string& path) const {
  const std::string canonical = CanonicalPath(path);
  // An unresolvable path is not refused, so the caller reports it as missing.
  if (canonical.empty()) return Refusal::None;
  if (IsPseudoCanonical(canonical)) return Refusal::Special;
  struct stat info {};
  // If stat fails here, the path is not refused as special and goes on to the folder check.
  if (::stat(canonical.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    return Refusal::Special;
  }
  if (!confined_) return Refusal::None;
  const bool inside =
      std::any_of(folders_.begin(), folders_.end(), [&](const std::string& f) { return IsUnder(canonical, f); });
  return inside ? Refusal::None : Refusal::Outside;
}

std::string FileAccess::Describe(Refusal refusal, std::string_view path) {
  switch (refusal) {
    case Refusal::Outside: return "archivo fuera de las carpetas permitidas: " + std::string(path);
    case Refusal::Special: return "archivo especial no permitido: " + std::string(path);
    case Refusal::None: break;
  }
  return "";
}

bool FileAccess::IsPseudoFileSystem(const std::string& path) {
  const std::string canonical = CanonicalPath(path);
  return !canonical.empty() && IsPseudoCanonical(canonical);
}

}  // namespace nv
