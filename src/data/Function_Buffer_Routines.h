#pragma once
// The routines of the buffer built-ins, registered in one table by the family's registration.
#include "vm/Code_Function.h"
#include "vm/Function_Table.h"

#define BUFFER_ROUTINE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

BUFFER_ROUTINE(F_BufferCreate);
BUFFER_ROUTINE(F_BufferDelete);
BUFFER_ROUTINE(F_BufferWrite);
BUFFER_ROUTINE(F_BufferRead);
BUFFER_ROUTINE(F_BufferPoke);
BUFFER_ROUTINE(F_BufferPeek);
BUFFER_ROUTINE(F_BufferSeek);
BUFFER_ROUTINE(F_BufferSave);
BUFFER_ROUTINE(F_BufferSaveExt);
BUFFER_ROUTINE(F_BufferLoad);
BUFFER_ROUTINE(F_BufferLoadExt);
BUFFER_ROUTINE(F_BufferLoadPartial);
BUFFER_ROUTINE(F_BufferCopy);
BUFFER_ROUTINE(F_BufferExists);
BUFFER_ROUTINE(F_BufferGetType);
BUFFER_ROUTINE(F_BufferGetAlignment);
BUFFER_ROUTINE(F_BufferFill);
BUFFER_ROUTINE(F_BufferGetSize);
BUFFER_ROUTINE(F_BufferTell);
BUFFER_ROUTINE(F_BufferResize);
BUFFER_ROUTINE(F_BufferMd5);
BUFFER_ROUTINE(F_BufferSha1);
BUFFER_ROUTINE(F_BufferCrc32);
BUFFER_ROUTINE(F_BufferBase64Encode);
BUFFER_ROUTINE(F_BufferBase64Decode);
BUFFER_ROUTINE(F_BufferBase64DecodeExt);
BUFFER_ROUTINE(F_BufferSizeof);
BUFFER_ROUTINE(F_BufferGetAddress);
BUFFER_ROUTINE(F_BufferGetSurface);
BUFFER_ROUTINE(F_BufferSetSurface);
BUFFER_ROUTINE(F_BufferSetUsedSize);
BUFFER_ROUTINE(F_BufferCreateFromVertexBuffer);
BUFFER_ROUTINE(F_BufferCreateFromVertexBufferExt);
BUFFER_ROUTINE(F_BufferCopyFromVertexBuffer);
BUFFER_ROUTINE(F_BufferCompress);
BUFFER_ROUTINE(F_BufferDecompress);

// The asynchronous save and load built-ins work through the asynchronous request list, which
// lives above this folder; it fills this table.
// The asynchronous buffer built-ins are built with networking, which fills this when it is
// linked in; until then their names are registered without routines.
extern BuiltinRoutines (*g_pBufferAsyncRoutines)();
