/*
 * Loads a shared object with dlopen and looks up one symbol in it, preferring the copy installed
 * beside the running executable.
 */
#include "base/program_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

void* LoadProgramModule(const std::string& name, const char* symbol, std::string& problem,
                        bool lazily) {
  std::string module = name;
  char exe[4096];
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, static_cast<size_t>(n));
    // Keeps the last slash: "/opt/bin/app" becomes "/opt/bin/", ready for the relative path.
    dir.erase(dir.rfind('/') + 1);
    const std::string beside = dir + "../lib/tessaly/" + name;
    struct stat st {};
    if (stat(beside.c_str(), &st) == 0) module = beside;
  }
  void* handle = dlopen(module.c_str(), (lazily ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* e = dlerror();
    problem = e != nullptr ? e : "cannot load " + module;
    return nullptr;
  }
  void* entry = dlsym(handle, symbol);
  if (entry == nullptr) problem = module + " has no " + symbol;
  return entry;
}

}  // namespace tessaly
