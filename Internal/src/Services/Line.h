#pragma once
#include <string>

// Hands a text to the LINE messenger through its URL scheme.
class Line {
 public:
  // Whether the device can open "line://".
  static bool isLineInstalled();
  // Opens "line://msg/text/<text>" with every byte of the UTF-8 text percent-escaped except the
  // unreserved characters (letters, digits, "-", ".", "_", "~"), so that "&", "?", "#" and "+"
  // reach the messenger as they are. True when the system opened it.
  static bool shareText(const std::string& text);
};
