#include "support/Older_Game_Data.h"

#include <cstring>
#include <string>

namespace {

struct Writer
{
    std::vector<uint8_t> bytes;
    size_t Word(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
        return bytes.size() - 4;
    }
    void Set(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    size_t Chunk(const char* tag)
    {
        bytes.insert(bytes.end(), tag, tag + 4);
        return Word(0);
    }
    void EndChunk(size_t sizeWord) { Set(sizeWord, uint32_t(bytes.size() - sizeWord - 4)); }
};

} // namespace

OlderGameData MakeOlderGameData()
{
    Writer w;
    w.bytes = {'F', 'O', 'R', 'M'};
    const size_t length = w.Word(0);

    // Header: 33 words, version 14, major version 1, an empty room order at word 32.
    const size_t gen8 = w.Chunk("GEN8");
    const size_t header = w.bytes.size();
    for (int i = 0; i < 33; ++i)
        w.Word(0);
    w.Set(header, 0x0E01);          // debugging off, bytecode version 14
    w.Set(header + 4 * 11, 1);      // major version 1
    w.Set(header + 4 * 15, 640);
    w.Set(header + 4 * 16, 360);
    w.Set(header + 4 * 17, 2);
    w.Set(header + 4 * 31, 6502);
    w.EndChunk(gen8);

    // Strings, so that every other chunk can name them.
    const char* texts[] = {"main", "show_debug_message", "hits", "spare1", "spare2", "hello"};
    const size_t strg = w.Chunk("STRG");
    w.Word(6);
    size_t slots[6];
    for (size_t& slot : slots)
        slot = w.Word(0);
    uint32_t textOffset[6];
    for (int i = 0; i < 6; ++i) {
        w.Set(slots[i], uint32_t(w.bytes.size()));
        w.Word(uint32_t(std::strlen(texts[i])));
        textOffset[i] = uint32_t(w.bytes.size());
        w.bytes.insert(w.bytes.end(), texts[i], texts[i] + std::strlen(texts[i]) + 1);
        while (w.bytes.size() % 4 != 0)
            w.bytes.push_back(0);
    }
    w.EndChunk(strg);

    // CODE: one entry, its bytecode right after it.
    const size_t code = w.Chunk("CODE");
    w.Word(1);
    const size_t entrySlot = w.Word(0);
    w.Set(entrySlot, uint32_t(w.bytes.size()));
    w.Word(textOffset[0]);
    const size_t lengthWord = w.Word(0);
    const size_t first = w.bytes.size();
    w.Word(0xC0060000u);               // push.s
    w.Word(5);                         //   "hello"
    w.Word(0x03560000u);               // old conv slot 0x03: string to variable
    const size_t call = w.Word(0xDA020001u); // old call slot 0x1A, one argument
    w.Word(0);                         //   end of the function's chain
    const size_t pop = w.Word(0x41550000u); // old pop slot 0x01
    w.Word(0xA0000000u);               //   self, no index; end of the variable's chain
    w.Word(0xC0020000u);               // push.i 1
    w.Word(1);
    w.Word(0xC0020000u);               // push.i 2
    w.Word(2);
    w.Word(0x13220000u);               // old comparison slot 0x13: "<"
    w.Word(0x1F0F0000u);               // old slot 0x1F: break, kept as it is
    w.Word(0x9E020000u);               // old exit slot 0x1E
    const uint32_t codeLength = uint32_t(w.bytes.size() - first);
    w.Set(lengthWord, codeLength);
    w.EndChunk(code);

    // FUNC and VARI: 12-byte records (name, references, first reference).
    const size_t func = w.Chunk("FUNC");
    w.Word(textOffset[1]);
    w.Word(1);
    w.Word(uint32_t(call));
    w.EndChunk(func);
    const size_t vari = w.Chunk("VARI");
    w.Word(textOffset[2]);
    w.Word(1);
    w.Word(uint32_t(pop));
    w.Word(textOffset[3]);
    w.Word(0);
    w.Word(0);
    w.Word(textOffset[4]);
    w.Word(0);
    w.Word(0);
    w.EndChunk(vari);

    w.Set(length, uint32_t(w.bytes.size() - 8));
    return {w.bytes, first, codeLength};
}
