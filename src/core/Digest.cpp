/*
 * Feeds bytes to a libcrypto digest context and hands the result out once, as raw bytes or as
 * text. The object owns the context from construction to destruction. Taking the digest in either
 * form sets one flag, after which later additions are dropped and a second take fails.
 */
#include "core/Digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

Digest::Digest(DigestKind kind) : m_kind(kind), m_context(EVP_MD_CTX_new())
{
    // The two digests are built into libcrypto: failing here means no memory was left.
    if (m_context == nullptr || EVP_DigestInit_ex(m_context, kind == DigestKind::MD5 ? EVP_md5() : EVP_sha1(),
                                                  nullptr) != 1)
        std::abort();
}

Digest::~Digest()
{
    EVP_MD_CTX_free(m_context);
}

void Digest::Add(const void* bytes, size_t length)
{
    if (m_finished || length == 0)
        return;
    EVP_DigestUpdate(m_context, bytes, length);
}

bool Digest::Finish(uint8_t* out)
{
    if (m_finished)
        return false;
    m_finished = true;
    unsigned int size = 0;
    return EVP_DigestFinal_ex(m_context, out, &size) == 1;
}

size_t Digest::Size() const
{
    return m_kind == DigestKind::MD5 ? kDigestMD5Size : kDigestSHA1Size;
}

std::string Digest::HexText()
{
    uint8_t digest[kDigestSHA1Size];
    if (!Finish(digest))
        return "";
    std::string text(Size() * 2, '\0');
    // Each pair's terminating zero is overwritten by the next pair, and the last falls on the
    // string's own terminator.
    for (size_t i = 0; i < Size(); ++i)
        std::snprintf(&text[2 * i], 3, "%02x", digest[i]);
    return text;
}
