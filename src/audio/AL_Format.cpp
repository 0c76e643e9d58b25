// Bytes per sample and channels of each sample format, which the mixer, the devices and the
// buffer queries all read.
#include "audio/AL_Constants.h"

namespace ZqOpenAL {

namespace {

// Answers how many bytes a sample takes and how many channels a format has, both by a linear
// search of one constant table. A format that is not listed gives 0 for either question, so a
// caller that divides by the frame size needs a listed one.
struct FormatShape
{
    int32_t format;
    int32_t bytes;
    int32_t channels;
};

// Bytes are for one channel's sample, so a frame is the product of both numbers: AL_FORMAT_51CHN16
// takes 2 x 6 = 12 bytes.
constexpr FormatShape kFormats[] = {
    {AL_FORMAT_MONO8, 1, 1},          {AL_FORMAT_MONO16, 2, 1},
    {AL_FORMAT_STEREO8, 1, 2},        {AL_FORMAT_STEREO16, 2, 2},
    {AL_FORMAT_QUAD8_LOKI, 1, 4},     {AL_FORMAT_QUAD16_LOKI, 2, 4},
    {AL_FORMAT_MONO_FLOAT32, 4, 1},   {AL_FORMAT_STEREO_FLOAT32, 4, 2},
    {AL_FORMAT_MONO_DOUBLE_EXT, 8, 1}, {AL_FORMAT_STEREO_DOUBLE_EXT, 8, 2},
    {AL_FORMAT_QUAD8, 1, 4},          {AL_FORMAT_QUAD16, 2, 4},
    {AL_FORMAT_QUAD32, 4, 4},         {AL_FORMAT_51CHN8, 1, 6},
    {AL_FORMAT_51CHN16, 2, 6},        {AL_FORMAT_51CHN32, 4, 6},
    {AL_FORMAT_61CHN8, 1, 7},         {AL_FORMAT_61CHN16, 2, 7},
    {AL_FORMAT_61CHN32, 4, 7},        {AL_FORMAT_71CHN8, 1, 8},
    {AL_FORMAT_71CHN16, 2, 8},        {AL_FORMAT_71CHN32, 4, 8},
};

const FormatShape* FindFormat(int32_t format)
{
    for (const FormatShape& shape : kFormats)
        if (shape.format == format)
            return &shape;
    return nullptr;
}

} // namespace

int32_t AL_FormatBytes(int32_t format)
{
    const FormatShape* pShape = FindFormat(format);
    return pShape != nullptr ? pShape->bytes : 0;
}

int32_t AL_FormatChannels(int32_t format)
{
    const FormatShape* pShape = FindFormat(format);
    return pShape != nullptr ? pShape->channels : 0;
}

} // namespace ZqOpenAL
