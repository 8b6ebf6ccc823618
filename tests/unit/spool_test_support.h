#pragma once
// A private temporary directory for the spooling tests.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace nv::testing_support {

// Points TMPDIR at a fresh private directory for one test, so spool files can be counted exactly.
class SpoolDir {
 public:
  SpoolDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "norvane_spool_XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    path_ = mkdtemp(buffer.data());
    const char* old = std::getenv("TMPDIR");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("TMPDIR", path_.c_str(), 1);
  }
  ~SpoolDir() {
    if (hadOld_) setenv("TMPDIR", old_.c_str(), 1);
    else unsetenv("TMPDIR");
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  // The spool files of this directory the process holds: they have no name in the folder, so
  // they are found through the process's open descriptors.
  int SpoolFiles() const {
    int count = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
      const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
      if (target.rfind(path_ + "/", 0) == 0) ++count;
    }
    return count;
  }
  // The byte sizes of those files, read through the descriptors.
  std::vector<uintmax_t> SpoolFileSizes() const {
    std::vector<uintmax_t> sizes;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
      const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
      if (target.rfind(path_ + "/", 0) == 0) sizes.push_back(std::filesystem::file_size(entry.path(), ignored));
    }
    return sizes;
  }
  // Entries of the folder itself: a spool file never shows there.
  int VisibleFiles() const {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path_)) ++count;
    return count;
  }

 private:
  std::string path_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace nv::testing_support
