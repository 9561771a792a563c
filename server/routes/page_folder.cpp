/*
 * Turns a request path into a page file read from one folder, and tells whether a client's copy of
 * it still stands. A path is first split into plain names and its last name must have a listed
 * extension; only then is the disk touched. The folders are then opened one below the other, and
 * the file is read whole into memory under a size limit. The tag and date made from that read are
 * what ClientHasFile later compares with the client's request headers.
 */
#include "server/routes/page_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <vector>

#include "base/unique_fd.h"

namespace zevo::server {
namespace {

// The table is also the list of what may be served: a name with no row here is not read at all.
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

// The name must be longer than the extension, and case counts: "app.js" matches, "APP.JS" gives
// null.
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
    // At the last part `slash` is npos and the count is huge, which substr cuts to the end of the
    // text. A path ending in a slash, "/js/", leaves an empty last part and is refused.
    const std::string part = path.substr(start, slash - start);
    if (!IsPlainName(part)) return false;
    parts->push_back(part);
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// FNV-1a over the bytes: a validator, not a secret, so any stable digest
// that changes with the contents will do.
std::string ContentTag(const std::string& contents) {
  std::uint64_t hash = 1469598103934665603ULL;
  for (const char c : contents) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  // Room enough: two quotes, 16 hash digits, a dash, up to 16 size digits and the ending null make
  // 36.
  char tag[40];
  snprintf(tag, sizeof tag, "\"%016llx-%zx\"", static_cast<unsigned long long>(hash),
           contents.size());
  return tag;
}

// Always in UTC, as the fixed "GMT" says: time 0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
std::string HttpDate(time_t when) {
  struct tm utc {};
  gmtime_r(&when, &utc);
  char text[40];
  strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

// On false, `contents` may hold part of the file, so callers must not use it.
bool ReadRegularFile(int fd, std::string* contents, time_t* modified) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxPageFileBytes) {
    return false;
  }
  *modified = info.st_mtime;
  contents->clear();
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) return true;
    contents->append(buffer, static_cast<size_t>(got));
    // Counted again while reading, since the file may grow after fstat gave its size.
    if (contents->size() > static_cast<size_t>(kMaxPageFileBytes)) return false;
  }
}

}  // namespace

PageFolder::PageFolder(std::string dir) : dir_(std::move(dir)) {}

// Fills the type, tag and date only once the whole file is read; on false, `file->contents` may
// already have changed.
bool PageFolder::Read(const std::string& path, PageFile* file) const {
  std::vector<std::string> parts;
  if (!SplitPath(path == "/" ? "/index.html" : path, &parts)) return false;
  const char* contentType = ContentTypeOf(parts.back());
  if (contentType == nullptr) return false;

  // Walk down one name at a time, refusing links at every step.
  base::UniqueFd folder(open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid()) return false;
  // Opens all parts but the last: for {"js", "app.js"} only "js", for a single name nothing. The
  // next folder is opened through the old descriptor before Reset replaces it.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    folder.Reset(openat(folder.Get(), parts[i].c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.Valid()) return false;
  }
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; this way it opens and
  // ReadRegularFile turns it away.
  const base::UniqueFd target(openat(folder.Get(), parts.back().c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  time_t modified = 0;
  if (!target.Valid() || !ReadRegularFile(target.Get(), &file->contents, &modified)) return false;
  file->contentType = contentType;
  file->etag = ContentTag(file->contents);
  file->lastModified = HttpDate(modified);
  return true;
}

// Tags go before the date: once If-None-Match has a value, the date is not looked at, even when no
// tag matches.
bool ClientHasFile(const PageFile& file, const std::string& ifNoneMatch,
                   const std::string& ifModifiedSince) {
  if (!ifNoneMatch.empty()) {
    // A list of tags, "*", or weak forms of ours (W/"...").
    std::istringstream tags(ifNoneMatch);
    for (std::string tag; std::getline(tags, tag, ',');) {
      const size_t start = tag.find_first_not_of(" \t");
      if (start == std::string::npos) continue;
      tag = tag.substr(start, tag.find_last_not_of(" \t") - start + 1);
      if (tag.rfind("W/", 0) == 0) tag.erase(0, 2);
      if (tag == "*" || (!file.etag.empty() && tag == file.etag)) return true;
    }
    return false;
  }
  // The date is compared as the text this server sent: a client repeats it.
  return !file.lastModified.empty() && ifModifiedSince == file.lastModified;
}

PageFile PlaceholderPage() {
  return PageFile{
      "<!DOCTYPE html>\n"
      "<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<title>ZEVO administration</title></head>\n"
      "<body><h1>ZEVO administration</h1>\n"
      "<p>The administration page is not installed. The web API answers under "
      "<code>/api/</code>.</p></body></html>\n",
      "text/html; charset=utf-8", "", ""};
}

}  // namespace zevo::server
