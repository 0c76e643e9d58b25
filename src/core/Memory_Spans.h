#pragma once

// Whole pages mapped from the system for the memory manager's largest blocks, and the spans freed
// lately, kept mapped for the next large request. A block of megabytes freed and asked for again
// (a script array rebuilt every frame) then lands on pages the process already has, instead of
// faulting in fresh ones page by page, and a block grown past its span has its pages moved by the
// system rather than copied.

#include <cstddef>

constexpr size_t kSpanPageBytes = 4096;
// What the kept spans may hold at most, and how many of them there may be.
constexpr size_t kSpanKeptBudget = size_t{64} << 20;
constexpr int kSpanKeptCount = 8;

struct MemorySpan
{
    void* pBase = nullptr;
    size_t bytes = 0;
    bool fresh = false;  // new from the system: every byte reads as zero
};

// A span of at least bytes: the smallest kept one of no more than limit bytes, else a new one of
// bytes rounded up to whole pages. Empty when the system has no room. populate: the new span's
// pages are all about to be written, and come in one call rather than a fault each. growing: the
// span is for a block that grows, and a new one is backed by huge pages where it can be.
MemorySpan Span_Take(size_t bytes, size_t limit, bool populate = false, bool growing = false);
// The smallest kept span of at least bytes and no more than limit, or an empty one; maps nothing.
MemorySpan Span_TakeKept(size_t bytes, size_t limit);
// Keeps the span for a later request; the oldest kept spans are unmapped to stay within the budget.
void Span_Give(void* pBase, size_t bytes);
// The span extended (or moved whole by the system) to newBytes, its contents kept and the pages
// past the old end zero; null when the system refuses, the span then left as it was. used: the
// bytes at its start that hold anything (what a copy needs).
void* Span_Extend(void* pBase, size_t bytes, size_t used, size_t newBytes);
// Bytes rounded up to whole pages; 0 when that does not fit in a size.
size_t Span_PageRound(size_t bytes);
// Unmaps every kept span.
void Span_DropKept();
// Spans of this size and more lie on boundaries of it. Those of growing blocks (and the spans
// they grow into) are offered to the system for pages of this size: one fault then brings in
// what 512 would, which on a virtual machine costs about as much as each of those 512. Other
// blocks keep small pages: on a virtual machine that shadows the process's page tables, a process
// that holds huge pages has every one of its threads held up more often, for up to milliseconds
// at a time, even while nothing touches those pages. A growing block is written as it grows, so
// faulting in its pages is most of its cost; a block of fixed size (a table, a list made with its
// room up front) is mostly read for as long as it lives.
constexpr size_t kSpanHugeBytes = size_t{2} << 20;
// bytes that are never given back (the pools' pages, which the pools keep for good), carved one
// after another from regions of address space backed as the large spans are; 64-byte aligned.
// Null when the system has no room.
void* Span_TakeLasting(size_t bytes);
size_t Span_KeptBytes();
