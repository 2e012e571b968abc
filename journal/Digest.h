// The digests the journal keeps: SHA-256 of its records and of the files an
// installation leaves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// SHA-256 in lower-case hexadecimal (64 characters).
std::string Sha256Hex(std::string_view bytes);

struct FileDigest {
  int64_t Size = 0;
  std::string Sha256;  // hexadecimal
};

// The size and SHA-256 of a file (a Windows path); none when it cannot be read.
std::optional<FileDigest> DigestFile(const std::string& path);

}  // namespace vorn
