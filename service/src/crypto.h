// Random values, hashes and password hashing, all from libsodium.
#pragma once
#include <string>

namespace kestrin {

void cryptoInit();
std::string newAccessToken();                 // "kst_" + 256 random bits, base64url
std::string sha256Hex(const std::string &data);
std::string keyedHashHex(const std::string &key, const std::string &data);
std::string hashPassword(const std::string &password);  // Argon2id, self-describing string
bool verifyPassword(const std::string &hash, const std::string &password);
bool passwordNeedsRehash(const std::string &hash);
// A hash of a random password, made once: checking a password against it costs what checking
// a real account's does, so an unknown name takes as long as a wrong password.
const std::string &dummyPasswordHash();
std::string randomDigits(int count);
std::string randomBase36(int count);
std::string randomHex(int bytes);
bool equalConstantTime(const std::string &a, const std::string &b);

}  // namespace kestrin
