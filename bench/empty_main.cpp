// The floor of a process start: a program that does nothing, linked with
// JsonCpp alone (the one library every zevo-api command needs besides the
// appliance's own).
#include <json/value.h>

int main() {
  const Json::Value nothing;
  return nothing.isNull() ? 0 : 1;
}
