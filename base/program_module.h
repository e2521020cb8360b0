// The program's own modules: shared objects that hold what only some runs
// need (text recognition, stamps), so that a run without them starts
// without mapping the libraries they pull in.
#pragma once

#include <string>

namespace tessaly {

// Loads the module file `name` from beside the program (../lib/tessaly/
// from the folder of the running executable, where the build and the
// package both put it), else wherever the dynamic linker finds it, and
// returns its entry point `symbol`. The module stays loaded for the
// process. Null, with the reason in `problem`, when it cannot be loaded or
// has no such symbol. Its functions (and those of the libraries it brings)
// are bound as they load, or with `lazily` on first call, which loads a
// module of many library calls of which a run makes few faster.
void* LoadProgramModule(const std::string& name, const char* symbol, std::string& problem,
                        bool lazily = false);

}  // namespace tessaly
