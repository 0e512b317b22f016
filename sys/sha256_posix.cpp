#include "sys/sha256.h"

#include <openssl/evp.h>

#include <new>

namespace {

// Fetched once: an implicit fetch on every call would look the provider up again for each file.
const EVP_MD* sha256Method() {
    static EVP_MD* const method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return method;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const EVP_MD* method = sha256Method();
    if (!method || EVP_Digest(bytes.data(), bytes.size(), digest, &size, method, nullptr) != 1 || size != 32)
        throw std::bad_alloc();
    constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * size);
    for (unsigned int i = 0; i < size; ++i)
        hex += {kDigits[digest[i] >> 4], kDigits[digest[i] & 15]};
    return hex;
}
