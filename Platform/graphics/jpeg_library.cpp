/*
 * Gives the graphics code the libturbojpeg functions it calls, found by name in the shared library
 * at run time, so JPEG decoding and encoding go only through the returned table of pointers.
 */
#include "Platform/graphics/jpeg_library.h"

#include "Platform/base/shared_library.h"

namespace platform {

const JpegLibrary* TurboJpeg(std::string* error) {
  // A function-local static is built once per process, even under concurrent first calls. Each
  // bind fills one table field from the exported symbol named beside it.
  static LazyLibrary<JpegLibrary> library("libturbojpeg.so.0",
                                          [](SymbolBinder& bind, JpegLibrary& t) {
                                            bind(t.initDecompress, "tjInitDecompress");
                                            bind(t.initCompress, "tjInitCompress");
                                            bind(t.decompressHeader3, "tjDecompressHeader3");
                                            bind(t.decompress2, "tjDecompress2");
                                            bind(t.compress2, "tjCompress2");
                                            bind(t.getErrorStr2, "tjGetErrorStr2");
                                            bind(t.getErrorCode, "tjGetErrorCode");
                                            bind(t.free, "tjFree");
                                            bind(t.destroy, "tjDestroy");
                                          });
  // Gives null, with the reason in `error`, when the functions cannot be had.
  return library.get(error);
}

}  // namespace platform
