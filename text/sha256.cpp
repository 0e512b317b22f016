/*
 * Computes SHA-256 digests as lower-case hex, choosing once per process between a portable
 * compression function and one built on the x86-64 SHA instructions. hashHex feeds the input's
 * whole 64-byte blocks straight from the caller's bytes into whichever block function it is given.
 * It then pads the remainder in a local buffer of one or two blocks and feeds that through the
 * same function, so both paths share padding and output. The state is eight 32-bit words, started
 * at the standard's initial values and spelled out high byte first at the end.
 */
#include "text/sha256.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "text/text_ops.h"

// FIPS 180-4, written out: the tool depends on nothing beyond the standard library.
namespace {

// The 64 round constants, taken one per round by compress and four at a time, straight from this
// array, by compressBlocksSha.
constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Callers pass n only from 2 to 25, so neither shift reaches 32.
std::uint32_t rotateRight(std::uint32_t x, int n) {
    return x >> n | x << (32 - n);
}

void compress(std::array<std::uint32_t, 8>& state, const unsigned char* block) {
    // The message schedule: the block's sixteen words read big-endian, then 48 more, each built
    // from four earlier words.
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t t1 = h + (rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25)) +
                                 ((e & f) ^ (~e & g)) + kRound[static_cast<std::size_t>(i)] + w[i];
        const std::uint32_t t2 =
            (rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // Every working variable moves down one place per round; only e and a take new values,
        // from t1 and t2.
        h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    // Adds the block's result onto the state it started from, so each block builds on the one
    // before.
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
    state[4] += e, state[5] += f, state[6] += g, state[7] += h;
}

using State = std::array<std::uint32_t, 8>;

void compressBlocks(State& state, const unsigned char* data, std::size_t blocks) {
    for (std::size_t b = 0; b < blocks; ++b)
        compress(state, data + 64 * b);
}

#if defined(__x86_64__)
// The processor's own SHA-256 rounds, where it has them: a run record hashes every replaced file twice.
bool hasShaInstructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // SSE4.1 and SSSE3 are required along with SHA, since the fast path also uses their byte
    // shuffle, blend and byte-align instructions.
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3)) return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
}

__attribute__((target("sha,sse4.1,ssse3"))) void compressBlocksSha(State& state, const unsigned char* data,
                                                                   std::size_t blocks) {
    // Reverses the four bytes inside each 32-bit lane, turning the block's big-endian words into
    // the processor's little-endian ones.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // The rounds take the state as ABEF and CDGH.
    __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0])), 0xB1);
    __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4])), 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, cdab, 0xF0);
    for (std::size_t b = 0; b < blocks; ++b, data += 64) {
        // Kept so they can be added back after the 64 rounds, as compress adds a..h onto state.
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        // w[i % 4] holds the schedule's words 4(i-4) to 4(i-4)+3 when group i begins.
        __m128i w[4];
        // Sixteen groups of four rounds: groups 0 to 3 load the block's words, and later groups
        // derive theirs from the four groups before.
        for (int i = 0; i < 16; ++i) {
            __m128i words;
            if (i < 4) {
                words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
            } else {
                // msg1 combines groups i-4 and i-3, the add brings in words of groups i-2 and i-1
                // shifted by one word, and msg2 finishes with group i-1: the portable schedule's
                // sums, four words at a time.
                words = _mm_sha256msg1_epu32(w[i % 4], w[(i + 1) % 4]);
                words = _mm_add_epi32(words, _mm_alignr_epi8(w[(i + 3) % 4], w[(i + 2) % 4], 4));
                words = _mm_sha256msg2_epu32(words, w[(i + 3) % 4]);
            }
            w[i % 4] = words;
            __m128i k = _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * i])));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
            // rnds2 reads only the low two words of k, so the upper two move down for the second
            // pair of rounds.
            k = _mm_shuffle_epi32(k, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, k);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Undoes the packing at the top, storing the words back into state in a..h order.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

std::string hashHex(std::string_view bytes, void (*blocksOf)(State&, const unsigned char*, std::size_t)) {
    State state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // The input length rounded down to a multiple of 64; those blocks are hashed in place without
    // copying.
    std::size_t whole = bytes.size() / 64 * 64;
    blocksOf(state, data, whole / 64);
    // The tail, the 80 byte, zeros, and the length in bits, in one or two blocks.
    unsigned char tail[128] = {};
    const std::size_t rest = bytes.size() - whole;
    if (rest != 0) std::memcpy(tail, data + whole, rest);
    tail[rest] = 0x80;
    // The 80 byte and the 8-byte length need 9 bytes after the tail: a rest of 55 fits one block,
    // a rest of 56 needs two.
    const std::size_t blocks = rest + 9 <= 64 ? 1 : 2;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    // The length in bits goes big-endian into the last 8 bytes of the last padding block; the
    // bytes before it stay zero from the initialiser.
    for (int i = 0; i < 8; ++i)
        tail[blocks * 64 - 1 - static_cast<std::size_t>(i)] = static_cast<unsigned char>(bits >> (8 * i));
    blocksOf(state, tail, blocks);
    std::string digest;
    digest.reserve(32);
    // Each word spelled out high byte first: 32 bytes, which hexOf turns into 64 digits.
    for (const std::uint32_t word : state)
        for (int shift = 24; shift >= 0; shift -= 8)
            digest += static_cast<char>(word >> shift);
    return hexOf(digest);
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
#if defined(__x86_64__)
    // Checked once, on the first call, and kept for every later call.
    static const bool fast = hasShaInstructions();
    if (fast) return hashHex(bytes, compressBlocksSha);
#endif
    return hashHex(bytes, compressBlocks);
}

std::string sha256HexPortable(std::string_view bytes) {
    return hashHex(bytes, compressBlocks);
}
