// OpenDocumentWriter through the writer's module (document_writer.h).
#include <mutex>
#include <string>

#include "base/emergency_cleanup.h"
#include "base/program_module.h"
#include "engine/errors.h"
#include "engine/pdf/document_writer.h"
// The writer's module uses fontconfig (the stamps' fonts, PoDoFo's font
// cache); the leak checker reads its suppressions from the program.
#include "engine/stamps/fontconfig_leaks.h"

namespace tessaly {
namespace {

// The module's table, loaded once. Null, with the reason in `problem`, when
// it cannot load.
const DocumentWriterModule* WriterModule(std::string& problem) {
  static std::once_flag once;
  static const DocumentWriterModule* module = nullptr;
  static std::string loadProblem;
  std::call_once(once, [] {
    const auto entry = reinterpret_cast<DocumentWriterModuleFunction>(
        LoadProgramModule(TESSALY_PDF_MODULE, kDocumentWriterSymbol, loadProblem, true));
    if (entry == nullptr) return;
    module = entry();
    // The module lists the documents it writes in a list of its own.
    if (module != nullptr) EmergencyCleanup::AlsoRemoveWith(module->removeListedNow);
  });
  problem = loadProblem;
  return module;
}

}  // namespace

WriterSha256::WriterSha256() {
  std::string problem;
  const DocumentWriterModule* module = WriterModule(problem);
  if (module == nullptr) throw OutputError("", "the PDF writer is missing: " + problem);
  state_ = module->sha256New();
  add_ = module->sha256Add;
  finish_ = module->sha256Finish;
  free_ = module->sha256Free;
}

WriterSha256::~WriterSha256() { free_(state_); }

void WriterSha256::Add(const void* data, size_t size) { add_(state_, data, size); }

std::string WriterSha256::Finish() {
  uint8_t digest[32];
  finish_(state_, digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::unique_ptr<DocumentWriter> OpenDocumentWriter(
    const std::string& finalPath, DocumentKind kind,
    const std::optional<EncryptionOptions>& encryption, const OutputOptions& options) {
  std::string problem;
  const DocumentWriterModule* module = WriterModule(problem);
  if (module == nullptr) throw OutputError(finalPath, "the PDF writer is missing: " + problem);
  return module->open(finalPath, kind, encryption, options);
}

}  // namespace tessaly
