// Stored and Deflate codecs, and the traditional PKWARE decryption.
#include "zip/Decompressor.h"

#include "zip/ZipMessageIds.h"

namespace vorn {

namespace {

// zlib's CRC-32 table, fetched once and shared by every key update.
const z_crc_t* CrcTable() {
  static const z_crc_t* table = get_crc_table();
  return table;
}

}  // namespace

// The keys start from the method's fixed values, and each password byte then moves them on exactly
// as a decrypted byte would.
TZUZipCryptor::TZUZipCryptor(const std::string& passwordBytes) : keys_{0x12345678, 0x23456789, 0x34567890} {
  for (const char c : passwordBytes) UpdateKeys(static_cast<uint8_t>(c));
}

void TZUZipCryptor::UpdateKeys(uint8_t plain) {
  const z_crc_t* table = CrcTable();
  keys_[0] = table[(keys_[0] ^ plain) & 0xFF] ^ (keys_[0] >> 8);
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813 + 1;
  keys_[2] = table[(keys_[2] ^ (keys_[1] >> 24)) & 0xFF] ^ (keys_[2] >> 8);
}

// Each byte is XORed with a keystream byte drawn from keys_[2], and the keys then take the plain
// byte, so bytes must be decrypted strictly in archive order.
void TZUZipCryptor::Decrypt(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    // Unsigned 32-bit arithmetic: the 16-bit product would overflow an int.
    const uint32_t temp = (keys_[2] | 2) & 0xFFFF;
    data[i] = static_cast<uint8_t>(data[i] ^ (((temp * (temp ^ 1)) >> 8) & 0xFF));
    UpdateKeys(data[i]);
  }
}

// Decrypts in place and advances the keys past the header, so the cryptor is ready for the entry's
// data.
bool TZUZipCryptor::DecryptHeader(uint8_t* header, uint8_t checkByte) {
  Decrypt(header, 12);
  return header[11] == checkByte;
}

int TZUCoDecStore::Decode(const uint8_t* input, size_t size, const std::function<bool(const uint8_t*, size_t)>& write) {
  if (size > 0 && !write(input, size)) return Z_ERRNO;
  return Z_OK;
}

TZUCoDecInflate::TZUCoDecInflate() : own_(kZipBufferSize), output_(own_.data()) {}

TZUCoDecInflate::~TZUCoDecInflate() {
  if (ready_) inflateEnd(&stream_);
}

// The first call sets up raw Deflate (window bits -15, no zlib header); later calls reuse the
// stream. If setup fails, ready_ stays false and Decode returns Z_MEM_ERROR.
void TZUCoDecInflate::Reset() {
  ended_ = false;
  if (ready_) {
    inflateReset(&stream_);
    return;
  }
  stream_ = z_stream{};
  ready_ = inflateInit2(&stream_, -15) == Z_OK;
}

int TZUCoDecInflate::Decode(const uint8_t* input, size_t size,
                            const std::function<bool(const uint8_t*, size_t)>& write) {
  if (!ready_) return Z_MEM_ERROR;
  if (ended_) return Z_OK;
  stream_.next_in = const_cast<Bytef*>(input);
  stream_.avail_in = static_cast<uInt>(size);
  // Feed the block until the output buffer is no longer filled completely.
  for (;;) {
    uint8_t* const output = output_;  // write may give the next one
    stream_.next_out = output;
    stream_.avail_out = static_cast<uInt>(kZipBufferSize);
    // Z_BUF_ERROR only means no progress was possible this round, so it is not treated as an error
    // below.
    const int result = inflate(&stream_, Z_NO_FLUSH);
    const size_t produced = kZipBufferSize - stream_.avail_out;
    if (produced > 0 && !write(output, produced)) return Z_ERRNO;
    if (result == Z_STREAM_END) {
      ended_ = true;
      return Z_OK;
    }
    if (result != Z_OK && result != Z_BUF_ERROR) return result;
    // A full output buffer may leave more output pending, so the loop inflates again; a partly
    // filled one means the input is used up.
    if (stream_.avail_out != 0) return Z_OK;
  }
}

// Z_NEED_DICT and any other code not listed here are reported as unknown.
int ZLibErrorMessage(int zlibResult) {
  switch (zlibResult) {
    case Z_ERRNO: return MsgZLibFile;
    case Z_STREAM_ERROR: return MsgZLibStream;
    case Z_DATA_ERROR: return MsgZLibData;
    case Z_MEM_ERROR: return MsgZLibMemory;
    case Z_VERSION_ERROR: return MsgZLibVersion;
    default: return MsgZLibUnknown;
  }
}

}  // namespace vorn
