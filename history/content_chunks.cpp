#include "history/content_chunks.h"

#include <xxhash.h>

#include <array>
#include <cstdint>
#include <cstdio>

namespace zevo::history {
namespace {

// A chunk ends where the rolling hash has its low bits clear, once it is
// at least kMinChunk long: about kMinChunk + 32 KiB on average, never more
// than kMaxChunk.
constexpr size_t kMinChunk = 8 * 1024;
constexpr size_t kMaxChunk = 256 * 1024;
constexpr std::uint64_t kCutMask = (std::uint64_t{1} << 15) - 1;

// The gear table: one fixed random word per byte value (splitmix64), so
// that the hash of a position depends on the 64 bytes before it alone.
constexpr std::array<std::uint64_t, 256> MakeGear() {
  std::array<std::uint64_t, 256> gear{};
  std::uint64_t state = 0x5eed'0f'c0'47'e47bULL;
  for (std::uint64_t& word : gear) {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    word = z ^ (z >> 31);
  }
  return gear;
}
constexpr std::array<std::uint64_t, 256> kGear = MakeGear();

size_t ChunkEnd(std::string_view bytes, size_t start) {
  const size_t left = bytes.size() - start;
  if (left <= kMinChunk) return bytes.size();
  const size_t last = start + (left < kMaxChunk ? left : kMaxChunk);
  std::uint64_t hash = 0;
  for (size_t at = start + kMinChunk; at < last; ++at) {
    hash = (hash << 1) + kGear[static_cast<unsigned char>(bytes[at])];
    if ((hash & (kCutMask << 48)) == 0) return at + 1;  // the high bits mix the most bytes
  }
  return last;
}

}  // namespace

std::string ContentHash(std::string_view bytes) {
  const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                static_cast<unsigned long long>(hash.low64));
  return text;
}

std::vector<Chunk> CutIntoChunks(std::string_view bytes) {
  std::vector<Chunk> chunks;
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = ChunkEnd(bytes, start);
    chunks.push_back({ContentHash(bytes.substr(start, end - start)), start, end - start});
    start = end;
  }
  return chunks;
}

}  // namespace zevo::history
