#include "imaging/icc.h"

#include <lcms2.h>

#include <memory>
#include <type_traits>

namespace tessaly::imaging {

namespace {

uint32_t Be32At(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// A damaged profile is an everyday thing here: no message for it.
void Quiet(cmsContext, cmsUInt32Number, const char*) {}

struct ContextCloser {
  void operator()(cmsContext c) const { cmsDeleteContext(c); }
};
struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(static_cast<cmsHPROFILE>(p)); }
};

}  // namespace

int IccProfileComponents(const uint8_t* data, size_t size) {
  // The header is 128 bytes and a tag count; its first word is the size.
  if (data == nullptr || size < 132 || size > kMaxIccProfileBytes) return 0;
  if (Be32At(data) != size) return 0;
  // A context of our own per call: threads never share lcms state.
  std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextCloser> context(
      cmsCreateContext(nullptr, nullptr));
  if (!context) return 0;
  cmsSetLogErrorHandlerTHR(context.get(), Quiet);
  std::unique_ptr<void, ProfileCloser> profile(
      cmsOpenProfileFromMemTHR(context.get(), data, static_cast<cmsUInt32Number>(size)));
  if (!profile) return 0;
  switch (cmsGetColorSpace(profile.get())) {
    case cmsSigGrayData:
      return 1;
    case cmsSigRgbData:
      return 3;
    case cmsSigCmykData:
      return 4;
    default:
      return 0;
  }
}

}  // namespace tessaly::imaging
