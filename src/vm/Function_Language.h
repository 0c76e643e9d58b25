#pragma once
// Built-in family: the language's own helpers, registered after the platform group. The order fixes the ids.

void RegisterLanguageBuiltins();
