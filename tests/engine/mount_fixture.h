// Full and read-only file systems for tests, and finding programs, mounted in a mount namespace of
// the test process's own so that nothing shows outside it or outlives it.
#pragma once

#include <string>

namespace tessaly::test {

class PrivateMount {
 public:
  PrivateMount() = default;
  ~PrivateMount();
  PrivateMount(const PrivateMount&) = delete;
  PrivateMount& operator=(const PrivateMount&) = delete;

  // A tmpfs of `size` (e.g. "64k") on the existing folder `dir`.
  bool Tmpfs(const std::string& dir, const std::string& size);
  // `dir` itself again, read-only.
  bool ReadOnly(const std::string& dir);
  // Why the last call failed (for GTEST_SKIP).
  const std::string& why() const { return why_; }

 private:
  bool EnterNamespace();
  std::string dir_;
  std::string why_;
};

}  // namespace tessaly::test

namespace tessaly::test {

// The full path of a program found on PATH (RunCommand does not search);
// the bare name when it is not found, so that running it fails visibly.
std::string Tool(const std::string& name);

}  // namespace tessaly::test
