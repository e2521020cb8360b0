/*
 * Supplies the build's version string and the application's display name.
 */
#include "engine/run/version.h"

namespace tessaly {

const char* Version() { return TESSALY_VERSION; }
const char* kApplicationName = "Qorva Images to PDF";

}  // namespace tessaly
