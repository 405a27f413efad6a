#pragma once
// The picker's own effect: the picture turned grey and its distance from middle grey multiplied
// by `intensity` (1.5 unless set).
#include "Platform/services/image_filter.h"

class QenGrayscaleContrastFilter : public platform::ProgramFilter {
 public:
  QenGrayscaleContrastFilter();
  double intensity() const { return intensity_; }
  void setIntensity(double value);
  int intensityUniform() const { return intensityUniform_; }

 protected:
  platform::Frame render(const platform::Frame& in) override;

 private:
  double intensity_ = 1.5;
  int intensityUniform_ = -1;
};
