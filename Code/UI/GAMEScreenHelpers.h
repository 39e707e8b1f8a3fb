// What every screen procedure of the game needs: the input as the screens and the modes read it, and the integer
// values of the UI's root widget through which the screens' data, the screens and the modes pass the game's state
// ("StartGame", "_mode_selected", "PauseGame", ...). Actions are E_GAME_ACTION values. A screen's tick needs no test
// of its own for a screen on its way out: the screens' procedures do not run on a leaving screen's ticks
// (ClWidget::callTimedEvent). Main thread, inside a mode's tick or the UI's.
#pragma once

#include "Code/Input/GAMEInputActions.h"
#include "Corvane/System/KvTypes.h"

// Newly pressed in this input frame on any of the four logical pads, as the reader running now takes it: in a tick
// of a screen, or of a mode, that came in after the input manager read this frame's presses (brought in by one of
// them, or by anything else since), nothing is. A press belongs to the screens and the mode it found
// (ClInputReader).
bool justPressed(i32 iAction);
// The same on logical pad 0 (where the mouse buttons also arrive).
bool justPressedOnPad0(i32 iAction);
// The accept action newly pressed on logical pad 0 by a key or a pad, not by a click of the pointer (the mouse's
// button is an accept on pad 0 too): a screen that has nothing to click takes a click on it as nothing. A key and
// a click in the same frame count as the click.
bool keyAcceptedOnPad0();
// Held (above the pressed threshold) in this input frame on any of the four logical pads.
bool heldOnAnyPad(i32 iAction);

// An integer value of the UI's root widget, or iAbsent when it has none (or there is no UI yet).
i32 GAMEGetRootValue(const char* pName, i32 iAbsent);
// Sets one; nothing while there is no root widget.
void GAMESetRootValue(const char* pName, i32 iValue);

// Whether a screen stands over play: the game paused ("PauseGame"), or a top-level screen other than pPlayScreen,
// play's own, still shown (the pause menu fades out for a while after Resume). What play draws over the world
// (a level's banner, an intro text) waits for it.
bool GAMEScreenOverPlay(const char* pPlayScreen);
