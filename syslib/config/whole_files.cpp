// Whole configuration files for callers that edit the text themselves: the
// same reads and atomic replacements the library's own editing uses.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/whole_file.h"
#include "platform/zevo_system_library.h"
#include "syslib/common/atomic_file.h"
#include "syslib/common/last_error.h"

using namespace zevo::syslib;

extern "C" {

int VLIBCFileReadWhole(const char* path, char** content, size_t* length) {
  if (content != nullptr) *content = nullptr;
  if (SYSLIB_FAULT("VLIBCFileReadWhole", path)) return -1;
  if (path == nullptr || content == nullptr || length == nullptr) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    // The caller needs the file itself, so a missing one is a failure the
    // person must see, not an answer.
    if (VLIBCErrGet() == kErrNotFound) LogSystemFailure("read", path, ENOENT);
    return -1;
  }
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) {
    SYSLIB_ERROR(kErrNoMemory);
    return -1;
  }
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  *content = copy;
  *length = text.size();
  return 0;
}

void VLIBCFileFreeWhole(char* content) {
  SYSLIB_COUNT_CALL("VLIBCFileFreeWhole");
  std::free(content);
}

int VLIBCFileReplaceWhole(const char* path, const char* content, size_t length) {
  if (SYSLIB_FAULT("VLIBCFileReplaceWhole", path)) return -1;
  if (path == nullptr || (content == nullptr && length > 0)) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  return ReplaceFileAtomically(path, std::string(content == nullptr ? "" : content, length)) ? 0
                                                                                             : -1;
}

}  // extern "C"
