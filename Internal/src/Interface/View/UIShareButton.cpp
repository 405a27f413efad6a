/*
 * Styles a share toggle. A fixed table gives the selected colour for types 0 to 2, and every type
 * gets corners rounded at 4 with clipping and white titles.
 */
#include "Interface/View/UIShareButton.h"

namespace {
platform::Color RGB(int r, int g, int b) {
  return platform::Color(r / 255.0, g / 255.0, b / 255.0, 1);
}
}  // namespace

void UIShareButton::layoutWithShareType(int type) {
  static const int kSelected[3][3] = {{86, 174, 222}, {83, 124, 190}, {113, 174, 94}};
  // Types outside 0 to 2 skip the background setup entirely.
  if (type >= 0 && type <= 2) {
    const int* c = kSelected[type];
    InitializeBGColor(platform::Color::clear(), RGB(194, 194, 194), RGB(c[0], c[1], c[2]));
  }
  layer().cornerRadius = 4;
  setClipsToBounds(true);
  setTitleColor(platform::Color::white(1), platform::ControlStateNormal);
}
