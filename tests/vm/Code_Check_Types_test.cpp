// What the walk of a block knows a call holds under each instruction: an error that leaves the call
// gives those values back, so whatever the path to an instruction passed, they are known there.
#include "Game_Fixture.h"

#include "Assembler.h"
#include "vm/Code_Check_Types.h"

#include <span>
#include <string>
#include <vector>

namespace {

struct SubOperationCase {
    const char* name;
    const char* code; // leaves the stack as it found it
};

const SubOperationCase kSubOperations[] = {
    {"chkindex", "pushi.e 1\n break.e chkindex\n popz.i"},
    {"pushaf", "push.v global.a\n pushi.e 0\n break.e pushaf\n popz.v"},
    {"popaf", "push.d 1\n conv.d.v\n pushi.e 0\n push.v global.a[grow]\n pushi.e 1\n break.e popaf"},
    {"pushac", "pushi.e 0\n push.v global.a[grow]\n pushi.e 1\n break.e pushac\n popz.v"},
    {"setowner", "pushi.e 5\n break.e setowner"},
    {"isstaticok and setstatic", "break.e isstaticok\n bt set\n break.e setstatic\nset:"},
    {"savearef and restorearef", "break.e savearef\n break.e restorearef"},
    {"nullish test", "push.v global.a\n break.e -10\n popz.i\n popz.v"},
};

class SubOperationFloorTest : public ::testing::TestWithParam<SubOperationCase> {};

} // namespace

// A variable and a string lie under the sub-operation; the instruction after it finds them known.
TEST_P(SubOperationFloorTest, TheValuesUnderItAreKnownAfterIt)
{
    const tools::Program program = tools::Assemble(std::string(".code main\n push.v global.s\n push.s \"t\"\n ") + GetParam().code +
                                                   "\n.entry after\n pushi.e 1\n popz.i\n popz.s\n popz.v\n exit.i\n");
    const tools::CodeBlock& block = program.blocks.at(0);
    ASSERT_EQ(block.entries.size(), 2u);
    CodeStackFloors floors;
    ASSERT_TRUE(floors.Build(block.bytes.data(), uint32_t(block.bytes.size()), 0));
    std::span<const StackValueKind> kinds;
    ASSERT_TRUE(floors.Below(block.entries[1].start, kinds));
    EXPECT_EQ(std::vector<StackValueKind>(kinds.begin(), kinds.end()),
              (std::vector<StackValueKind>{StackValueKind::Variable, StackValueKind::String}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SubOperationFloorTest, ::testing::ValuesIn(kSubOperations),
                         [](const ::testing::TestParamInfo<SubOperationCase>& info) {
                             return GameTest_CaseName(info.param.name);
                         });
