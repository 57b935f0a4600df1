#pragma once

#include <SDL.h>

namespace engine {

// Fills a rectangle of a 32-bit surface (ARGB8888 or XRGB8888) with a colour blended over what is there,
// giving exactly the pixels SDL's software renderer gives for a blended SDL_RenderFillRect (the colour
// premultiplied by its alpha, each channel then `dst * (255 - a) / 255 + colour`, rounded down), only
// many pixels at a time: SDL's own loop costs about two nanoseconds a pixel, which for a fading
// full-screen cover is several milliseconds a frame. `rect` is clipped to the surface and to `clip` (none:
// the whole surface; the surface's own clip rectangle is not used). False (nothing drawn) for any other
// pixel format or a surface that needs locking.
bool BlendFillRect(SDL_Surface* surface, const SDL_Rect& rect, const SDL_Rect* clip, SDL_Color colour);

}  // namespace engine
