// The administration page's files, served from one folder: a file of that
// folder (or of a folder below it) by its name, nothing else. No listing,
// no "..", no hidden files, no symbolic link followed anywhere.
#pragma once

#include <string>

namespace zevo::server {

struct PageFile {
  std::string contents;
  std::string contentType;
  std::string etag;          // "\"<digest of the contents>\"": changes with every byte
  std::string lastModified;  // the file's time as an HTTP date ("" when not known)
};

// True when a request's If-None-Match (or, without one, its
// If-Modified-Since) says the client holds `file` as it is: the answer is
// then 304 without a body.
bool ClientHasFile(const PageFile& file, const std::string& ifNoneMatch,
                   const std::string& ifModifiedSince);

class PageFolder {
 public:
  explicit PageFolder(std::string dir);

  // The file that the URL path `path` names ("/" is "/index.html"). False
  // when it names no servable file: bad name, unknown type, missing, a
  // link, not a regular file.
  bool Read(const std::string& path, PageFile* file) const;

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// The page shown while the page's own files are not installed.
PageFile PlaceholderPage();

}  // namespace zevo::server
