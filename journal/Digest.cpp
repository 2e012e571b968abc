// See Digest.h.
#include "journal/Digest.h"

#include <nettle/sha2.h>

#include <exception>
#include <vector>

#include "platform/WinFile.h"

namespace vorn {

namespace {

// Two lower-case hex digits per byte, high nibble first: byte 0xA7 (167) gives 167 >> 4 = 10, so
// 'a', and 167 & 15 = 7, so '7'. A 32-byte SHA-256 digest therefore becomes 64 characters, the
// form Journal.cpp's IsDigest accepts.
std::string Hex(const uint8_t* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  return Hex(digest, sizeof digest);
}

// The file is hashed and counted in 1 MiB blocks, so memory stays bounded whatever its size. A
// failed open, a negative read or any std::exception gives nullopt, so a missing file and an
// unreadable one look alike to the caller.
std::optional<FileDigest> DigestFile(const std::string& path) {
  try {
    WinFile file;
    if (!file.TryOpen(path, FileOpen::Read)) return std::nullopt;
    sha256_ctx context;
    sha256_init(&context);
    std::vector<uint8_t> block(1 << 20);
    FileDigest result;
    for (;;) {
      const int64_t got = file.Read(block.data(), block.size());
      // A read error partway through gives no digest at all rather than the digest of the bytes
      // read so far.
      if (got < 0) return std::nullopt;
      if (got == 0) break;
      sha256_update(&context, static_cast<size_t>(got), block.data());
      result.Size += got;
    }
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    result.Sha256 = Hex(digest, sizeof digest);
    return result;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace vorn
