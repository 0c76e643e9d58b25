#pragma once
// The start-up splash picture: "splash.png" of the game, or the built-in picture when the header
// asks for it.

bool SplashWanted();
// Draws the splash for round 0, 1, 2 ...; -1 releases it.
void ShowSplashScreen(int round);

// The rectangle (left, top, right, bottom) of a w x h picture letterboxed into a W x H buffer.
void SplashLetterbox(int bufferWidth, int bufferHeight, int pictureWidth, int pictureHeight, float* left, float* top,
                     float* right, float* bottom);
