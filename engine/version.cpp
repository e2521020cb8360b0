/*
 * Holds the program's version text and its application name.
 */
#include "engine/version.h"

namespace tessaly {

const char* Version() { return "0.1.0"; }
const char* kApplicationName = "Qorva Images to PDF";

}  // namespace tessaly
