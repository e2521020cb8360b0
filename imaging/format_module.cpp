// The entry point of the decoders' module (libtessaly_formats.so):
// format_module_internal.h.
#include "imaging/format_module_internal.h"

// UseHost comes first because the module's block functions call through the host pointer. That
// pointer is kept, so `host` must outlive the call, as the static table does.
extern "C" __attribute__((visibility("default"))) const tessaly::imaging::FormatModule*
tessaly_format_module(const tessaly::imaging::FormatHost* host) {
  namespace f = tessaly::imaging::formats;
  f::UseHost(host);
  static const tessaly::imaging::FormatModule module{
      &f::CountTiffPages, &f::DecodeTiff,      &f::DecodeGif, &f::DecodeJpeg2000,
      &f::DecodeWebp,     &f::FindTiffG4Strip, &f::EncodeG4};
  return &module;
}
