#pragma once

namespace tessaly {

const char* Version();
// The application's name as message boxes show it.
extern const char* kApplicationName;

}  // namespace tessaly
