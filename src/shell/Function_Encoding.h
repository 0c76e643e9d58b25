#pragma once
// Puts the Base64 and digest built-ins in place over their registered names.
void Encoding_Register();
