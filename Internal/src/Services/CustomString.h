#pragma once
#include <cstdint>
#include <string>

// Text helpers of the application's string category.
namespace CustomString {
// The like volume with a "k" unit from 1000 on: the smaller of volume and maximum, written "%gk"
// of the value divided by 1000 in single precision (1500 gives "1.5k"), else "%d".
std::string initWithVolumeAppendUnit(std::int32_t volume, std::int32_t max);
}  // namespace CustomString
