#include "server/login/prompt_shape.h"

namespace zevo::server {
namespace {

constexpr char kModuleKey[] = "module=";
constexpr char kEchoKey[] = "echo=";
constexpr char kPromptKey[] = "prompt=";

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

bool Keepable(const std::string& pattern) {
  return pattern.find_first_of(std::string("\n\0", 2)) == std::string::npos;
}

}  // namespace

PromptShape ShapeOf(const std::string& prompt, bool echo, const std::string& user,
                    const std::string& module) {
  const std::string::size_type at = user.empty() ? std::string::npos : prompt.rfind(user);
  if (at == std::string::npos) return PromptShape{Escaped(prompt), echo, module};
  return PromptShape{
      Escaped(prompt.substr(0, at)) + "%u" + Escaped(prompt.substr(at + user.size())), echo,
      module};
}

std::string PromptFor(const PromptShape& shape, const std::string& user) {
  std::string out;
  const std::string& pattern = shape.pattern;
  for (std::string::size_type i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      ++i;
      out += pattern[i] == 'u' ? user : std::string(1, pattern[i]);
      continue;
    }
    out += pattern[i];
  }
  return out;
}

std::string ShapeText(const PromptShape& shape) {
  return std::string(kModuleKey) + shape.module + "\n" + kEchoKey + (shape.echo ? "1" : "0") +
         "\n" + kPromptKey + shape.pattern + "\n";
}

bool ShapeKeepable(const PromptShape& shape) {
  return !shape.pattern.empty() && Keepable(shape.pattern) && Keepable(shape.module);
}

// One "KEY=VALUE\n" line at `*at`, moved past it.
std::optional<std::string> Line(const std::string& text, const char* key, size_t* at) {
  if (text.compare(*at, std::string(key).size(), key) != 0) return std::nullopt;
  const size_t from = *at + std::string(key).size();
  const size_t end = text.find('\n', from);
  if (end == std::string::npos) return std::nullopt;
  *at = end + 1;
  return text.substr(from, end - from);
}

std::optional<PromptShape> ParseShape(const std::string& text) {
  size_t at = 0;
  const auto module = Line(text, kModuleKey, &at);
  const auto echo = module ? Line(text, kEchoKey, &at) : std::nullopt;
  const auto pattern = echo ? Line(text, kPromptKey, &at) : std::nullopt;
  if (!pattern || at != text.size() || (*echo != "0" && *echo != "1")) return std::nullopt;
  PromptShape shape{*pattern, *echo == "1", *module};
  if (!ShapeKeepable(shape)) return std::nullopt;
  return shape;
}

}  // namespace zevo::server
