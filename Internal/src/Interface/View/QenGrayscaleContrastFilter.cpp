/*
 * Registers an intensity uniform and hands its value, with each frame, to the platform's
 * grayscale-contrast routine.
 */
#include "Interface/View/QenGrayscaleContrastFilter.h"

QenGrayscaleContrastFilter::QenGrayscaleContrastFilter() {
  intensityUniform_ = uniformIndex("intensity");
  setIntensity(1.5);
}

void QenGrayscaleContrastFilter::setIntensity(double value) {
  intensity_ = value;
  setFloat(value, intensityUniform_);
}

// The output has the input's size, and the value used is the one stored in the uniform.
platform::Frame QenGrayscaleContrastFilter::render(const platform::Frame& in) {
  auto out = outputBuffer(in->width, in->height);
  platform::GrayscaleContrast(*in, *out, floatUniform(intensityUniform_));
  return out;
}
