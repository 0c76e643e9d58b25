// The animated GIF built-ins: gif_open, gif_add_surface, gif_save and gif_save_buffer.
#include "shell/Function_Misc_Routines.h"

#include "data/Buffer_Table.h"
#include "gfx/GIF_Writer.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

namespace {

// Without a quality argument frames are quantised from one pixel in ten.
constexpr int kDefaultSampleFactor = 10;

void SetNumber(RValue& result, double value)
{
    RValue_SetReal(&result, value);
}

// The quality argument as the quantiser's sample factor: 0 is the fixed palette, 3 the best.
int SampleFactorOf(int32_t quality)
{
    switch (quality) {
    case 0: return 0;
    case 1: return 30;
    case 3: return 1;
    default: return 10;
    }
}

void F_GifOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        RuntimeError("gif_open: must specify dimensions for gif");
        return;
    }
    const int32_t width = ZqGI32(args, 0), height = ZqGI32(args, 1);
    uint32_t colour = 0;
    if (argc > 2)
        colour = static_cast<uint32_t>(ZqGI32(args, 2));
    SetNumber(result, Gif_Open(width, height, argc > 2 ? &colour : nullptr));
}

void F_GifAddSurface(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t gif = ZqGI32(args, 0), surface = ZqGI32(args, 1), delay = ZqGI32(args, 2);
    int32_t x = 0, y = 0;
    if (argc > 4) {
        x = ZqGI32(args, 3);
        y = ZqGI32(args, 4);
    }
    const int sampleFactor = argc >= 6 ? SampleFactorOf(ZqGI32(args, 5)) : kDefaultSampleFactor;
    SetNumber(result, Gif_AddSurface(gif, surface, x, y, delay, sampleFactor));
}

// A save whose writing or file fails gives -1; the GIF and its buffer are gone either way.
void F_GifSave(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t gif = ZqGI32(args, 0);
    const char* name = ZqGS(args, 1);
    bool written = false;
    const int32_t buffer = Gif_Finish(gif, &written);
    if (buffer < 0) {
        SetNumber(result, -1);
        return;
    }
    IBuffer* output = Buffer_Get(buffer);
    const bool saved = written && output != nullptr && output->Save(name, 0, -1) != 0;
    Buffer_Delete(buffer);
    SetNumber(result, saved ? 0 : -1);
}

void F_GifSaveBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    bool written = false;
    const int32_t buffer = Gif_Finish(ZqGI32(args, 0), &written);
    if (buffer >= 0 && !written) {
        Buffer_Delete(buffer);
        SetNumber(result, -1);
        return;
    }
    SetNumber(result, buffer);
}

constexpr BuiltinRoutine kGifRoutines[] = {
    {"gif_open", F_GifOpen},
    {"gif_add_surface", F_GifAddSurface},
    {"gif_save", F_GifSave},
    {"gif_save_buffer", F_GifSaveBuffer},
};

} // namespace

BuiltinRoutines MiscGif_Routines()
{
    return kGifRoutines;
}
