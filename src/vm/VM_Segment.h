#pragma once
// Straight-line numeric statements translated at predecode time. A statement runs from where it
// starts pushing to its store into a whole local (or to the conditional branch on its
// comparison); consecutive statements chain, so that one handler call runs several of them, and a
// branch back to a statement of the same chain loops inside the handler. Pushes of locals,
// arguments and constants become operand references (a chain keeps one register for each
// constant, however often it is pushed), reads of variables of self and of globals registers, and
// the arithmetic three-address operations on reals, so no value goes through the stack. A call of a pure built-in (BuiltinCall::Pure) on
// such values is one operation too: its real result joins the registers, or its result of any
// kind is stored into a local.
//
// Reads are pure: when an operand is not a real (or a result would raise an error or differ from
// what the single instructions give) the statement runs its first instruction with that
// instruction's own handler and the single instructions carry on, nothing having been changed.
// Only the first instruction of a statement gets the statement's handler: a branch into the
// middle of one runs single instructions.

#include "vm/VMBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

struct VMSegment;
struct VMSegmentOp;

struct VMSegmentStart {
    uint32_t index;                           // of the statement's first instruction
    std::shared_ptr<const VMSegment> segment; // its chain
    int32_t statement;                        // its place in the chain
    const VMSegmentOp* first;                 // its first operation, where entering it starts
};

// Translates the block's statements, puts the statement handler in place of the handler of each
// statement's first instruction and returns where it did (the records the handler reads). The
// statements address the block's locals by their slots in localsLayout.
std::vector<VMSegmentStart> VM_SegmentBlock(const uint8_t* code, uint32_t size, uint32_t count, VMHandler* handlers,
                                            int32_t localsLayout);
