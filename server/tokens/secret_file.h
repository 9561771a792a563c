// A file of secrets that only root reads, replaced whole: a temporary file
// beside it (mode 0600 from its creation), written, synced, renamed over it.
// A reader sees the old file or the new one, never half of either.
#pragma once

#include <string>

namespace zevo::server {

// False with `*error` (the reason included) when it cannot; the file is
// then as it was and the temporary file gone.
bool WriteSecretFile(const std::string& path, const std::string& text, std::string* error);

}  // namespace zevo::server
