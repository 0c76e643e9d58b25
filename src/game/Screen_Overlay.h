#pragma once
// Drawing in back-buffer pixels over whatever the game has set up: x to the right and y down from
// the top-left corner, no depth test, culling, lighting or fog, blending on, the debug font
// bound. Begin and End pair up; End puts back what Begin found.

void ScreenOverlay_Begin();
void ScreenOverlay_End();
