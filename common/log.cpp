// The system library's last error, as the log lines print it.
#include "common/log.h"

#include "platform/zevo_system_library.h"

namespace smb {

LastError FetchLastError() {
  LastError error;
  error.code = VLIBCErrGet();
  const char* file = VLIBCErrorGetFile();
  error.file = file != nullptr ? file : "";
  error.line = VLIBCErrorGetLine();
  return error;
}

}  // namespace smb
