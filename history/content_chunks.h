// A file's bytes as the history keeps them: cut into chunks where the
// content itself says (a rolling hash over the last bytes), so that a
// change of one line changes the chunk that holds it and leaves the others
// as they were, wherever the file grew or shrank. Each chunk, and the whole
// file, is named by its content's 128-bit hash (XXH3), in hexadecimal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zevo::history {

struct Chunk {
  std::string hash;
  size_t offset = 0;  // within the file's bytes
  size_t size = 0;
};

// The hash of `bytes`, in 32 hexadecimal digits.
std::string ContentHash(std::string_view bytes);

// `bytes` cut into chunks, in order; none for empty bytes.
std::vector<Chunk> CutIntoChunks(std::string_view bytes);

}  // namespace zevo::history
