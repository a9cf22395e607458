#include "tools/flash/image_digest.h"

#include "platform/hex.h"

#include <openssl/evp.h>

namespace quelb::flash {

std::string Sha256Hex(const std::uint8_t* bytes, std::size_t count) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes, count, digest, &length, EVP_sha256(), nullptr) != 1) return {};
    return plat::HexOf(digest, length);
}

}  // namespace quelb::flash
