/*
 * These tests check a byte queue of fixed size, first from one thread and then with one writer and
 * one reader running at once. Write and Read return how many bytes they moved, which may be fewer
 * than asked for, so callers must go on from that count. Bytes come out in the order they went in.
 */
#include "core/Ring_Buffer.h"

#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(RingBuffer, KeepsOneByteFreeAndDropsWhatDoesNotFit)
{
    RingBuffer ring(8);
    uint8_t in[10];
    std::iota(in, in + 10, 1);
    EXPECT_EQ(ring.Write(in, 10), 7);
    EXPECT_EQ(ring.Available(), 7);
    EXPECT_EQ(ring.Write(in, 1), 0) << "a full ring takes nothing";

    uint8_t out[10] = {};
    EXPECT_EQ(ring.Read(out, 10), 7);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 7), std::vector<uint8_t>(in, in + 7));
    EXPECT_EQ(ring.Available(), 0);
    EXPECT_EQ(ring.Read(out, 10), 0) << "an empty ring gives nothing";
}

TEST(RingBuffer, WrapsPastTheEndOfTheArrayInOrder)
{
    RingBuffer ring(8);
    uint8_t scratch[8] = {};
    // Moving five bytes through first puts both positions at 5, so the next six bytes take the
    // last three places of the array and then its first three.
    ASSERT_EQ(ring.Write(scratch, 5), 5);
    ASSERT_EQ(ring.Read(scratch, 5), 5);

    const uint8_t in[6] = {10, 11, 12, 13, 14, 15};
    EXPECT_EQ(ring.Write(in, 6), 6);
    EXPECT_EQ(ring.Available(), 6);
    uint8_t out[6] = {};
    EXPECT_EQ(ring.Read(out, 4), 4);
    EXPECT_EQ(ring.Read(out + 4, 4), 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(in, in + 6));
}

TEST(RingBuffer, DegenerateSizesAndArgumentsStoreNothing)
{
    uint8_t bytes[4] = {1, 2, 3, 4};
    // One byte is always kept free, so a size of 1 has no room for data, just like zero or a
    // negative size.
    for (int size : {-5, 0, 1})
    {
        RingBuffer ring(size);
        EXPECT_EQ(ring.Write(bytes, 4), 0) << "size " << size;
        EXPECT_EQ(ring.Read(bytes, 4), 0) << "size " << size;
        EXPECT_EQ(ring.Available(), 0) << "size " << size;
    }
    RingBuffer ring(8);
    EXPECT_EQ(ring.Write(nullptr, 4), 0);
    EXPECT_EQ(ring.Write(bytes, -1), 0);
    ASSERT_EQ(ring.Write(bytes, 4), 4);
    EXPECT_EQ(ring.Read(nullptr, 4), 0);
    EXPECT_EQ(ring.Read(bytes, -1), 0);
    EXPECT_EQ(ring.Available(), 4);
}

TEST(RingBuffer, OneWriterAndOneReaderPassEveryByteInOrder)
{
    constexpr int kTotal = 200000;
    // The ring holds 96 bytes, and neither 13 nor 29 divides its size of 97, so the transfers wrap
    // at changing places.
    RingBuffer ring(97);
    std::thread writer([&] {
        uint8_t chunk[13];
        int sent = 0;
        while (sent < kTotal)
        {
            int n = std::min(13, kTotal - sent);
            // The pattern repeats only after 256 bytes, more than the ring can hold, so data from
            // a wrong lap would not match. After a partial write the chunk is built again from the
            // new sent.
            for (int i = 0; i < n; ++i)
                chunk[i] = static_cast<uint8_t>((sent + i) * 7);
            int stored = ring.Write(chunk, n);
            sent += stored;
            if (stored == 0)
                std::this_thread::yield();
        }
    });
    int received = 0;
    bool inOrder = true;
    uint8_t chunk[29];
    while (received < kTotal)
    {
        int n = ring.Read(chunk, 29);
        for (int i = 0; i < n; ++i)
            inOrder = inOrder && chunk[i] == static_cast<uint8_t>((received + i) * 7);
        received += n;
        if (n == 0)
            std::this_thread::yield();
    }
    writer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.Available(), 0);
}
