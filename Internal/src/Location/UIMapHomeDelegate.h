#pragma once

// What the home map tells its owner about pins.
class UIMapHomeDelegate {
 public:
  virtual ~UIMapHomeDelegate() = default;
  // The user touched the pin of the post at `row`.
  virtual void onAnnotationPushed(int row) = 0;
  // The pin of the post at `row` was selected through setMainZentu.
  virtual void onAnnotationPushedNotUser(int row) = 0;
};
