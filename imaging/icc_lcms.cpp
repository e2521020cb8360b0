// The colour profile reader (Little CMS) behind IccProfileComponents: built
// as the module libtessaly_icc.so, which icc.cpp loads for the first
// profile it is asked about, so that a run over images without profiles
// starts without mapping the colour library.
#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace {

// A damaged profile is an everyday thing here: no message for it.
void Quiet(cmsContext, cmsUInt32Number, const char*) {}

struct ContextCloser {
  void operator()(cmsContext c) const { cmsDeleteContext(c); }
};
struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(static_cast<cmsHPROFILE>(p)); }
};

}  // namespace

// As IccProfileComponents, for data whose stated size icc.cpp has checked.
extern "C" __attribute__((visibility("default"))) int TessalyIccProfileComponents(
    const uint8_t* data, size_t size) {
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
