#pragma once
// libturbojpeg, opened by the first JPEG decoded or encoded (see shared_library.h). Its header is
// included for the types and constants only.
#include <turbojpeg.h>

#include <string>

namespace platform {

struct JpegLibrary {
  decltype(&::tjInitDecompress) initDecompress;
  decltype(&::tjInitCompress) initCompress;
  decltype(&::tjDecompressHeader3) decompressHeader3;
  decltype(&::tjDecompress2) decompress2;
  decltype(&::tjCompress2) compress2;
  decltype(&::tjGetErrorStr2) getErrorStr2;
  decltype(&::tjGetErrorCode) getErrorCode;
  decltype(&::tjFree) free;
  decltype(&::tjDestroy) destroy;
};

// The library's functions, or nullptr with the reason in `error`.
const JpegLibrary* TurboJpeg(std::string* error = nullptr);

}  // namespace platform
