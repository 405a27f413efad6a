/*
 * Gives a screen's navigation bar the shared look, white title text and tint on a red bar, and
 * leaves screens without a navigation controller unchanged.
 */
#include "Services/UIViewControllerAPP.h"

namespace UIViewControllerAPP {

void setNavigationDefault(platform::ViewController& screen) {
  auto nav = screen.navigationController();
  if (!nav) return;
  auto bar = nav->navigationBar();
  platform::TextAttributes title;
  title.foregroundColor = platform::Color(1, 1, 1, 1);
  bar->setTitleTextAttributes(title);
  bar->setBarTintColor(platform::Color(233 / 255.0, 58 / 255.0, 54 / 255.0, 1.0));
  bar->setTintColor(platform::Color(1, 1, 1, 1));
}

}  // namespace UIViewControllerAPP
