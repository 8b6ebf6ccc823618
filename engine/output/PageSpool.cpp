#include "output/PageSpool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "Runtime.h"

namespace nv {

PageSpool::PageSpool(std::string_view prefix, int64_t fileLimit)
    : prefix_(prefix), fileLimit_(fileLimit > 0 ? fileLimit : kDefaultFileLimit) {}

PageSpool::~PageSpool() { DeleteAll(); }

bool PageSpool::WriteAt(int fd, std::string_view bytes, int64_t offset) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::pwrite(fd, data, left, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    left -= static_cast<size_t>(written);
    offset += written;
  }
  return true;
}

PageSpool::OpenedFile PageSpool::OpenNameless(std::string_view prefix) {
  static std::atomic<int64_t> counter = 0;
  const std::string folder = TempDirectory();
#ifdef O_TMPFILE
  // A file made without a name never shows in the folder, not even for an instant.
  const int nameless = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (nameless >= 0) {
    return {folder + "/" + std::string(prefix) + "#" + std::to_string(::getpid()) + "-" + std::to_string(++counter),
            nameless};
  }
#endif
  // File systems without O_TMPFILE: a named file, unlinked as soon as it is open.
  std::string path = CreateTempFile(prefix, "");
  if (path.empty()) return {};
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  DeleteFile(path);
  if (fd < 0) return {};
  return {std::move(path), fd};
}

std::string PageSpool::CheckTempDirectory() {
  OpenedFile probe = OpenNameless("vbk_probe_");
  if (probe.fd >= 0) {
    ::close(probe.fd);
    return "";
  }
  const int error = errno;
  return "the temporary folder '" + TempDirectory() + "' (TMPDIR) cannot hold a spool file: " + std::strerror(error);
}

bool PageSpool::StartFile() {
  OpenedFile opened = OpenNameless(prefix_);
  if (opened.fd < 0) return false;
  files_[opened.path] = opened.fd;
  currentPath_ = std::move(opened.path);
  currentFd_ = opened.fd;
  currentEnd_ = 0;
  return true;
}

int PageSpool::DescriptorOf(const std::string& path) const {
  auto found = files_.find(path);
  return found != files_.end() ? found->second : -1;
}

void PageSpool::CloseCurrent() {
  // The descriptor stays open in files_: the pages already written are read through it.
  currentFd_ = -1;
  currentPath_.clear();
  currentEnd_ = 0;
}

std::optional<PageSpool::Slice> PageSpool::Append(std::string_view bytes) {
  const auto size = static_cast<int64_t>(bytes.size());
  const bool full = currentEnd_ > 0 && currentEnd_ + size > fileLimit_;
  if (currentFd_ < 0 || full) {
    CloseCurrent();
    if (!StartFile()) return std::nullopt;
  }
  if (!WriteAt(currentFd_, bytes, currentEnd_)) {
    // A file that holds no page yet is removed; otherwise the partial page is cut off again (should
    // that fail, its bytes only sit unread behind the last whole page). The next page tries a
    // fresh file: the failure may belong to this one (its size limit, say).
    const std::string path = currentPath_;
    if (currentEnd_ == 0) {
      ::close(currentFd_);
      files_.erase(path);
      CloseCurrent();
    } else {
      [[maybe_unused]] const int cut = ::ftruncate(currentFd_, static_cast<off_t>(currentEnd_));
      CloseCurrent();
    }
    return std::nullopt;
  }
  Slice slice{currentPath_, currentEnd_, size};
  currentEnd_ += size;
  return slice;
}

std::optional<PageSpool::Slice> PageSpool::Overwrite(const Slice& slice, std::string_view bytes) {
  const auto size = static_cast<int64_t>(bytes.size());
  const int fd = DescriptorOf(slice.path);
  if (fd < 0 || slice.offset < 0 || size > slice.bytes) return std::nullopt;
  // Only a slice inside the file is rewritten: a stub edited to point elsewhere cannot make the
  // spool write past the pages it holds.
  struct stat info {};
  const bool inside = ::fstat(fd, &info) == 0 && slice.offset <= info.st_size && slice.bytes <= info.st_size - slice.offset;
  if (!inside || !WriteAt(fd, bytes, slice.offset)) return std::nullopt;
  return Slice{slice.path, slice.offset, size};
}

std::optional<std::string> PageSpool::Read(const Slice& slice) const {
  const int fd = DescriptorOf(slice.path);
  if (fd < 0 || slice.offset < 0 || slice.bytes < 0) return std::nullopt;
  // The slice comes from a stub anyone can edit: never size a buffer beyond what the file holds.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || slice.offset > info.st_size || slice.bytes > info.st_size - slice.offset) {
    return std::nullopt;
  }
  std::string bytes(static_cast<size_t>(slice.bytes), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const auto at = static_cast<off_t>(slice.offset + static_cast<int64_t>(got));
    ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < bytes.size()) return std::nullopt;
  return bytes;
}

void PageSpool::DeleteAll() {
  CloseCurrent();
  for (const auto& [path, fd] : files_) ::close(fd);
  files_.clear();
}

}  // namespace nv
