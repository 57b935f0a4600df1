// The yardstick for start-up: the least a program of ours must do before a child sees something. It
// starts SDL, opens the offscreen frame with the software renderer (as `tavol --headless` does), or with
// --window a window and its renderer (SDL_VIDEODRIVER=offscreen keeps it off screen), opens a font,
// draws one line of text and presents it, then quits.
//   tavol_empty_sdl FONT.ttf [--window]

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tavol_empty_sdl FONT.ttf\n");
    return 2;
  }
  const bool window = argc > 2 && std::strcmp(argv[2], "--window") == 0;
  if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER | (window ? SDL_INIT_VIDEO : 0u)) != 0 || TTF_Init() != 0) {
    return 1;
  }
  SDL_Window* shown = nullptr;
  SDL_Surface* frame = nullptr;
  SDL_Renderer* renderer = nullptr;
  if (window) {
    shown = SDL_CreateWindow("empty", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 800, 0);
    if (shown != nullptr) renderer = SDL_CreateRenderer(shown, -1, SDL_RENDERER_ACCELERATED);
    if (shown != nullptr && renderer == nullptr)
      renderer = SDL_CreateRenderer(shown, -1, SDL_RENDERER_SOFTWARE);
  } else {
    frame = SDL_CreateRGBSurfaceWithFormat(0, 1280, 800, 32, SDL_PIXELFORMAT_ARGB8888);
    if (frame != nullptr) renderer = SDL_CreateSoftwareRenderer(frame);
  }
  TTF_Font* font = TTF_OpenFont(argv[1], 46);
  if (renderer == nullptr || font == nullptr) return 1;
  SDL_SetRenderDrawColor(renderer, 140, 204, 247, 255);
  SDL_RenderClear(renderer);
  SDL_Surface* text = TTF_RenderUTF8_Blended(font, "Empezamos...", SDL_Color{31, 59, 115, 255});
  SDL_Texture* texture = text != nullptr ? SDL_CreateTextureFromSurface(renderer, text) : nullptr;
  if (texture == nullptr) return 1;
  const SDL_Rect where{640 - text->w / 2, 400 - text->h / 2, text->w, text->h};
  SDL_RenderCopy(renderer, texture, nullptr, &where);
  SDL_RenderPresent(renderer);
  SDL_DestroyTexture(texture);
  SDL_FreeSurface(text);
  TTF_CloseFont(font);
  SDL_DestroyRenderer(renderer);
  if (frame != nullptr) SDL_FreeSurface(frame);
  if (shown != nullptr) SDL_DestroyWindow(shown);
  TTF_Quit();
  SDL_Quit();
  std::puts("drawn");
  return 0;
}
