/*
 * Forwards the drawing of stamps to a painter that lives in a module loaded at run time. The first
 * StampDrawer made in the process triggers the load, and the constructor throws if it failed, so
 * the other methods can count on a painter.
 */
#include "engine/pdf/stamp_drawer.h"

#include <mutex>
#include <stdexcept>
#include <string>

#include "base/program_module.h"
#include "engine/pdf/stamp_painter_internal.h"
#include "engine/stamps/fontconfig_leaks.h"

namespace tessaly {
namespace {

// The stamp module's entry point, loaded once, for the first document with
// stamps (LoadProgramModule). Null, with the reason in `problem`, when it
// cannot load.
MakeStampPainterFunction PainterMaker(std::string& problem) {
  static std::once_flag once;
  static MakeStampPainterFunction maker = nullptr;
  static std::string loadProblem;
  // A failed load is not tried again: its reason stays in loadProblem, and later drawers throw
  // with the same text.
  std::call_once(once, [] {
    maker = reinterpret_cast<MakeStampPainterFunction>(
        LoadProgramModule(TESSALY_STAMPS_MODULE, kMakeStampPainterSymbol, loadProblem));
  });
  problem = loadProblem;
  return maker;
}

}  // namespace

struct StampDrawer::Impl {
  std::unique_ptr<StampPainter> painter;
};

StampDrawer::StampDrawer(PoDoFo::PdfDocument& document) : impl_(std::make_unique<Impl>()) {
  std::string problem;
  const MakeStampPainterFunction make = PainterMaker(problem);
  if (make == nullptr) throw std::runtime_error("the stamp drawer is missing: " + problem);
  impl_->painter.reset(make(document));
}

// Defaulted here because unique_ptr needs the complete Impl to delete it.
StampDrawer::~StampDrawer() = default;

void StampDrawer::Draw(PoDoFo::PdfPainter& painter, double W,
                       const std::vector<StampPlacement>& stamps) {
  impl_->painter->Draw(painter, W, stamps);
}

void StampDrawer::Finish() { impl_->painter->Finish(); }

std::vector<MissingCharacter> StampDrawer::TakeMissing() { return impl_->painter->TakeMissing(); }

}  // namespace tessaly
