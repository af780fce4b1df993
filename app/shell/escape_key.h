// Whether the Escape key is held down now, for the drawing libraries'
// escape poll (gdi_set_escape_poll): long drawings ask between pieces of
// their work, while the event loop that would deliver the key press is
// busy painting. 0 where the keyboard cannot be read (offscreen, Wayland).
#pragma once

int EscapeKeyDown();
