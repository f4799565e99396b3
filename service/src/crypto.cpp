/*
 * Wraps libsodium's random, hashing and comparison calls in functions that take and return
 * strings. cryptoInit has to succeed before the others are used, since libsodium expects
 * initialisation first. Password hashing and the rehash check share one pair of cost constants, so
 * raising those marks older hashes as outdated.
 */
#include "crypto.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace kestrin {
namespace {
// Argon2id at libsodium's interactive cost (64 MiB, 2 passes): a fraction of a second per login.
constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMem = crypto_pwhash_MEMLIMIT_INTERACTIVE;

std::string toHex(const unsigned char *bytes, size_t n) {
  // sodium_bin2hex also writes a terminating zero, hence the extra byte that is popped afterwards.
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, n);
  out.pop_back();
  return out;
}
}  // namespace

void cryptoInit() {
  // A repeated call returns 1, which is not a failure, so only negative results throw.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

std::string newAccessToken() {
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  // The encoded length includes the terminating zero, which the resize cuts off: 32 bytes give 43
  // characters, 47 with the prefix.
  std::string b64(sodium_base64_ENCODED_LEN(sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(b64.data(), b64.size(), raw, sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  b64.resize(b64.find('\0'));
  return "kst_" + b64;
}

std::string sha256Hex(const std::string &data) {
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char *>(data.data()), data.size());
  return toHex(out, sizeof out);
}

// libsodium rejects keys above KEYBYTES_MAX, so the key is cut to that length and later bytes do
// not affect the result.
std::string keyedHashHex(const std::string &key, const std::string &data) {
  unsigned char out[32];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char *>(data.data()), data.size(),
                     reinterpret_cast<const unsigned char *>(key.data()),
                     std::min<size_t>(key.size(), crypto_generichash_KEYBYTES_MAX));
  return toHex(out, sizeof out);
}

// Each call draws a new salt, so two hashes of one password differ and have to be checked with
// verifyPassword, not compared as strings.
std::string hashPassword(const std::string &password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), kOps, kMem) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return out;
}

// The salt and cost are read from the hash itself, so hashes made at an older cost still verify. A
// malformed hash gives false.
bool verifyPassword(const std::string &hash, const std::string &password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

const std::string &dummyPasswordHash() {
  static const std::string hash = hashPassword(randomHex(16));
  return hash;
}

// Nonzero covers both a different cost and a string libsodium cannot read as a hash.
bool passwordNeedsRehash(const std::string &hash) {
  return crypto_pwhash_str_needs_rehash(hash.c_str(), kOps, kMem) != 0;
}

std::string randomDigits(int count) {
  std::string out;
  // randombytes_uniform gives each digit equal odds, which a plain modulo of a random byte would
  // not. Leading zeros stay.
  for (int i = 0; i < count; ++i) out.push_back(char('0' + randombytes_uniform(10)));
  return out;
}

std::string randomBase36(int count) {
  static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  for (int i = 0; i < count; ++i) out.push_back(alphabet[randombytes_uniform(36)]);
  return out;
}

std::string randomHex(int bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  return toHex(raw.data(), raw.size());
}

bool equalConstantTime(const std::string &a, const std::string &b) {
  // sodium_memcmp takes one length for both sides, so the sizes must match before it runs.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace kestrin
