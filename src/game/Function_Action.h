#pragma once
// The action step of the family registration: this runner has no built-ins of that family, but
// the step keeps its place (and its trace word) in the fixed order.

void Function_Action_Init();
