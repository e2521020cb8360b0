// Included by one source of each program or module that uses fontconfig
// (stamp_fonts.cpp in the stamp module and the tests that link the
// shaping; stamp_drawer.cpp in the writer and the tests that link it;
// document_writer_loader.cpp in the programs, which load the writer's
// module): in a build with AddressSanitizer, the leak checker reads its
// suppressions from the program itself, never from a module it loaded.
//
// fontconfig 2.14 allocates part of its configuration on first use and never
// frees it; releasing it (FcFini) is not safe while anything else in the
// process may use fontconfig. Tell the leak checker so. Weak: a program that
// links both sources keeps one.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSALY_STAMPS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TESSALY_STAMPS_ASAN 1
#endif

#ifdef TESSALY_STAMPS_ASAN
extern "C" const char* __lsan_default_suppressions();
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
