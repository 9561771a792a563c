// A connection to systemd's manager through its D-Bus API (sd-bus): the
// private socket RUNDIR/systemd/private when running as root (systemd's own
// clients do the same; it needs no D-Bus daemon and sees every signal),
// else the system bus. Each call is bounded, and a failure comes back as a
// reason naming the call and systemd's answer.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <functional>
#include <string>

namespace zevo::syslib {

constexpr char kSystemdService[] = "org.freedesktop.systemd1";
constexpr char kManagerPath[] = "/org/freedesktop/systemd1";
constexpr char kManagerInterface[] = "org.freedesktop.systemd1.Manager";
constexpr char kUnitInterface[] = "org.freedesktop.systemd1.Unit";
constexpr char kServiceInterface[] = "org.freedesktop.systemd1.Service";

// Owns one reference to a bus message.
class BusMessage {
 public:
  BusMessage() = default;
  ~BusMessage() { sd_bus_message_unref(message_); }
  BusMessage(const BusMessage&) = delete;
  BusMessage& operator=(const BusMessage&) = delete;

  sd_bus_message* get() const { return message_; }
  sd_bus_message** out() { return &message_; }

 private:
  sd_bus_message* message_ = nullptr;
};

// True when systemd runs as the machine's init: `runDir`/systemd/system is
// a folder, as sd_booted(3) tells (runDir: /run, a test's own folder in
// tests); otherwise false with *reason.
bool SystemdRuns(const std::string& runDir, std::string* reason);

class SystemdBus {
 public:
  SystemdBus() = default;
  ~SystemdBus();
  SystemdBus(const SystemdBus&) = delete;
  SystemdBus& operator=(const SystemdBus&) = delete;

  // Connects; false with *reason when systemd does not run or cannot be
  // reached.
  bool Connect(const std::string& runDir, std::string* reason);

  sd_bus* get() const { return bus_; }
  // Whether signals carry systemd's bus name (the system bus) or no sender
  // at all (the private socket).
  const char* SignalSender() const { return direct_ ? nullptr : kSystemdService; }

  // Calls `method` of the manager with the arguments `append` adds, waiting
  // at most `bound`. False with *reason ("StartUnit: <systemd's message>")
  // and *errorName (the D-Bus error's name, "" for a local failure).
  bool CallManager(const char* method, const std::function<int(sd_bus_message*)>& append,
                   std::chrono::milliseconds bound, BusMessage* reply, std::string* reason,
                   std::string* errorName = nullptr);

  // Reads a text property ('s' or 'o') of the object at `path`.
  bool GetText(const std::string& path, const char* interface, const char* property,
               std::string* value, std::string* reason);
  // Reads an unsigned property ('u' or 't') of the object at `path`.
  bool GetNumber(const std::string& path, const char* interface, const char* property, char type,
                 unsigned long long* value, std::string* reason);

 private:
  sd_bus* bus_ = nullptr;
  bool direct_ = false;
};

// "reason: strerror" for an sd-bus return value below 0.
std::string BusCause(const std::string& what, int result);

}  // namespace zevo::syslib
