#pragma once
// MD5 (RFC 1321) and SHA-1 (FIPS 180) message digests, fed in pieces, over libcrypto's EVP
// digests.
#include <cstddef>
#include <cstdint>
#include <string>

struct evp_md_ctx_st;

enum class DigestKind : uint8_t
{
    MD5,
    SHA1,
};

constexpr size_t kDigestMD5Size = 16;
constexpr size_t kDigestSHA1Size = 20;

class Digest
{
public:
    explicit Digest(DigestKind kind);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void Add(const void* bytes, size_t length);
    // Writes the Size() bytes of the digest. False, with nothing written, when the digest was
    // already taken: bytes added after it corrupt the digest, as in RFC 3174's interface.
    bool Finish(uint8_t* out);
    size_t Size() const;
    // The digest as lower-case hexadecimal text; empty when Finish fails.
    std::string HexText();

private:
    DigestKind m_kind;
    evp_md_ctx_st* m_context;
    bool m_finished = false;
};
