// Tells the calling thread's settings window watcher (platform/
// settings_window.h) of each file the library replaces while a set holds
// the settings, so that the host knows which files the set itself wrote.
#pragma once

#include <string>

namespace zevo::syslib {

void NoteWindowWrite(const std::string& path);

}  // namespace zevo::syslib
