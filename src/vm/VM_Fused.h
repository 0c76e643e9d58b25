#pragma once
// The records predecoding keeps per instruction for the handlers that run more than one
// instruction: the fused handlers of short sequences and the handlers of translated statements.

#include "vm/VMBuffer.h"

#include <cstdint>
#include <memory>

struct VMSegment;

namespace vm_fused {

enum Source : uint8_t { SRC_NONE, SRC_LOCAL, SRC_ARG, SRC_CONST };

// A plain number: an int32 or a real.
struct Num {
    double d;
    int32_t i;
    bool isInt;
};

struct FusedSource {
    Source kind = SRC_NONE;
    int32_t id = 0;  // the variable id of a local or argument
    Num value{};     // a constant's value
    int stackType = VM_TYPE_INT;
};

} // namespace vm_fused

struct VMFusedStep {
    vm_fused::FusedSource left, right;
    int leftType = 0, rightType = 0;  // declared types of operands already on the stack
    int op = 0;                       // the arithmetic slot, the comparison kind, or the element access
    bool jumpIfTrue = false;
    int32_t storeId = -1;             // the local a following pop stores into
    int32_t donePc = 0, doneCount = 0; // past the whole sequence
    int32_t partPc = 0, partCount = 0; // at the store, with the result on the stack
    int32_t branchPc = 0, target = 0;
    VMHandler first = nullptr;         // the first instruction's own handler
    // The translated statements this instruction starts, and which of them it is.
    std::shared_ptr<const VMSegment> segment;
    int32_t segmentStatement = -1;
};
