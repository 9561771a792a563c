// The platform's string table: display texts by section and key.
#pragma once

class StringBundle {
 public:
  // `section` names the group of texts (for example "network"); the other
  // five arguments narrow the lookup further and may be null.
  StringBundle(const char* section, const char* arg1, const char* arg2,
               const char* arg3, const char* arg4, const char* arg5);
  ~StringBundle();
  StringBundle(const StringBundle&) = delete;
  StringBundle& operator=(const StringBundle&) = delete;

  // The text stored under `key` in the bundle's section, or `defaultText`
  // when there is none. The text stays valid while the bundle lives.
  const char* Text(const char* key, const char* defaultText);

 private:
  struct Impl;
  Impl* impl_;
};
