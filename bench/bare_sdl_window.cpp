// A bare SDL program for the launch benchmark: opens a window of the application's size (the
// phone's 320 x 568 points at 2x), presents one white frame and exits at once (no tear-down, as
// the most favourable case for it).
#include <SDL.h>

int main(int, char**) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640,
                                   1136, SDL_WINDOW_SHOWN);
  SDL_Surface* s = w ? SDL_GetWindowSurface(w) : nullptr;
  if (!s) return 1;
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 255, 255));
  SDL_UpdateWindowSurface(w);
  return 0;
}
