#include "server/routes/page_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace zevo::server {
namespace {

struct ContentTypeRow {
  const char* extension;
  const char* contentType;
};

constexpr ContentTypeRow kContentTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".woff2", "font/woff2"},
};

// Page files are small; anything larger is not one of them.
constexpr off_t kMaxPageFileBytes = 8 * 1024 * 1024;

const char* ContentTypeOf(const std::string& name) {
  for (const ContentTypeRow& row : kContentTypes) {
    const std::string extension = row.extension;
    if (name.size() > extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
      return row.contentType;
    }
  }
  return nullptr;
}

// Letters, digits, '-', '_' and '.', not starting with '.': no "..", no
// hidden files, nothing a shell or the file system reads specially.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name.front() == '.') return false;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

// "/js/app.js" into {"js", "app.js"}; false on an empty or unplain part.
bool SplitPath(const std::string& path, std::vector<std::string>* parts) {
  if (path.empty() || path.front() != '/') return false;
  size_t start = 1;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash - start);
    if (!IsPlainName(part)) return false;
    parts->push_back(part);
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) (void)close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) (void)close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

bool ReadRegularFile(int fd, std::string* contents) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxPageFileBytes) {
    return false;
  }
  contents->clear();
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) return true;
    contents->append(buffer, static_cast<size_t>(got));
    if (contents->size() > static_cast<size_t>(kMaxPageFileBytes)) return false;
  }
}

}  // namespace

PageFolder::PageFolder(std::string dir) : dir_(std::move(dir)) {}

bool PageFolder::Read(const std::string& path, PageFile* file) const {
  std::vector<std::string> parts;
  if (!SplitPath(path == "/" ? "/index.html" : path, &parts)) return false;
  const char* contentType = ContentTypeOf(parts.back());
  if (contentType == nullptr) return false;

  // Walk down one name at a time, refusing links at every step.
  Descriptor folder(open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return false;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    folder.Reset(openat(folder.get(), parts[i].c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) return false;
  }
  Descriptor target(openat(folder.get(), parts.back().c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (target.get() < 0 || !ReadRegularFile(target.get(), &file->contents)) return false;
  file->contentType = contentType;
  return true;
}

PageFile PlaceholderPage() {
  return PageFile{
      "<!DOCTYPE html>\n"
      "<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<title>ZEVO administration</title></head>\n"
      "<body><h1>ZEVO administration</h1>\n"
      "<p>The administration page is not installed. The web API answers under "
      "<code>/api/</code>.</p></body></html>\n",
      "text/html; charset=utf-8"};
}

}  // namespace zevo::server
