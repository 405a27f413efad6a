#pragma once

// Picks Japanese or English resources from the user's preferred languages.
class Languages {
 public:
  // True when the first preferred language is exactly "ja" (a regional form such as ja-JP is not).
  static bool IsJapanese();
};
