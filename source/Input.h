// Pointer input: hand mapping, camera orbit, buttons and stroke capture.
#ifndef INPUT_H
#define INPUT_H

// Maps a pointer position in window pixels to the hand's mX, mZ.
void updateMousePos(int xx, int yy);
void PassiveMotion(int xx, int yy);
void ClickedMotion(int xx, int yy);
void ButtonClick(int button, int state, int xx, int yy);
void storeMovement(float xx, float yy, float zz);
// Frees the stroke, if any; also an exit handler.
void wipeSlate();
// Draws the stroke being captured as an unlit line strip in the pen colour.
void drawMovementPath();

#endif
