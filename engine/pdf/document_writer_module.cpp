// The entry point of the writer's module (libtessaly_pdf.so):
// document_writer.h.
#include "base/emergency_cleanup.h"
#include "engine/pdf/document_writer.h"

extern "C" __attribute__((visibility("default"))) const tessaly::DocumentWriterModule*
tessaly_document_writer_module() {
  static const tessaly::DocumentWriterModule module{&tessaly::OpenPdfOutputWriter,
                                                    &tessaly::EmergencyCleanup::RemoveListedNow};
  return &module;
}
