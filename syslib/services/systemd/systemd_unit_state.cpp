// A unit's state, read from systemd (see systemd_unit_state.h).
#include "syslib/services/systemd/systemd_unit_state.h"

#include <chrono>

namespace zevo::syslib {
namespace {

// Finds a unit's object path through systemd's manager, then reads the unit's properties one by
// one into a UnitState, the text ones driven by a table. The path has to come first because the
// property reads are addressed to it. The first failing call ends the read with false and leaves
// the later fields at their defaults, so the state is whole only after true.
constexpr auto kCallBound = std::chrono::seconds(10);

// One row of the table: where a text property is found and, as a pointer to member, which
// UnitState field receives it.
struct TextProperty {
  const char* interface;
  const char* name;
  std::string UnitState::*field;
};

// The unit's text properties that an action or a look reads.
const TextProperty kTextProperties[] = {
    {kUnitInterface, "LoadState", &UnitState::loadState},
    {kUnitInterface, "ActiveState", &UnitState::activeState},
    {kUnitInterface, "SubState", &UnitState::subState},
    {kUnitInterface, "FreezerState", &UnitState::freezerState},
    {nullptr, nullptr, nullptr},
};

bool ReadObjectPath(SystemdBus& bus, const std::string& unit, std::string* path,
                    std::string* reason) {
  BusMessage reply;
  const char* object = nullptr;
  if (!bus.CallManager(
          "LoadUnit",
          [&](sd_bus_message* call) { return sd_bus_message_append(call, "s", unit.c_str()); },
          kCallBound, &reply, reason)) {
    return false;
  }
  // The string read here belongs to the reply message, so it is copied into *path before reply
  // goes out of scope.
  const int read = sd_bus_message_read(reply.get(), "o", &object);
  if (read < 0) {
    *reason = BusCause("LoadUnit: unexpected reply", read);
    return false;
  }
  *path = object;
  return true;
}

}  // namespace

bool ReadUnitFileState(SystemdBus& bus, const std::string& unit, std::string* unitFileState,
                       std::string* reason) {
  BusMessage reply;
  const char* text = nullptr;
  if (!bus.CallManager(
          "GetUnitFileState",
          [&](sd_bus_message* call) { return sd_bus_message_append(call, "s", unit.c_str()); },
          kCallBound, &reply, reason)) {
    return false;
  }
  const int read = sd_bus_message_read(reply.get(), "s", &text);
  if (read < 0) {
    *reason = BusCause("GetUnitFileState: unexpected reply", read);
    return false;
  }
  *unitFileState = text;
  return true;
}

bool ReadUnitState(SystemdBus& bus, const std::string& unit, UnitState* state,
                   std::string* reason) {
  *state = UnitState();
  if (!ReadObjectPath(bus, unit, &state->path, reason)) return false;
  // The row of null pointers ends the loop, so a new property has to go above it.
  for (const TextProperty* property = kTextProperties; property->name != nullptr; ++property) {
    if (!bus.GetText(state->path, property->interface, property->name, &(state->*(property->field)),
                     reason)) {
      return false;
    }
  }
  // Nothing more to read of a unit that is not there; a masked one may
  // still run, its main process and since when read as for any other.
  if (state->loadState == "not-found") return true;
  // The bus reads numbers into this wide type; the value is narrowed to pid_t once the remaining
  // reads have succeeded, so after a failure mainPid is still 0.
  unsigned long long mainPid = 0;
  if (!bus.GetText(state->path, kServiceInterface, "Result", &state->result, reason) ||
      !bus.GetNumber(state->path, kServiceInterface, "MainPID", 'u', &mainPid, reason) ||
      !bus.GetNumber(state->path, kUnitInterface, "ActiveEnterTimestamp", 't',
                     &state->activeEnterUsec, reason) ||
      !ReadUnitFileState(bus, unit, &state->unitFileState, reason)) {
    return false;
  }
  state->mainPid = static_cast<pid_t>(mainPid);
  return true;
}

}  // namespace zevo::syslib
