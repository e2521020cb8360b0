// A private folder for a run's temporary files: created with a random name
// and mode 0700 inside the system temporary folder ($TMPDIR, else /tmp),
// removed with everything in it when the object goes away, on every path.
// The folder is locked (flock) while the object lives; a run that was
// killed leaves its folder unlocked, and the next run made in the same
// place removes it (RemoveAbandonedBeside: never a folder whose lock
// another run holds).
#pragma once

#include <string>

#include "base/emergency_cleanup.h"

namespace tessaly {

class TempFolder {
 public:
  // root: the folder to create it in; empty means $TMPDIR, else /tmp.
  // Throws OutputError naming the root when the folder cannot be made.
  explicit TempFolder(const std::string& root = {});
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, without a trailing '/'.
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  // $TMPDIR when set and not empty, else /tmp.
  static std::string SystemRoot();

  // Removes the run folders in `root` that were left behind: this user's,
  // unchanged for a few seconds, whose lock nobody holds. Returns how
  // many were removed.
  static int RemoveAbandoned(const std::string& root);
  // The same in the folder this one was made in (a run calls it once its
  // workers are busy, when it has time to spare).
  int RemoveAbandonedBeside() const { return RemoveAbandoned(root_); }

 private:
  std::string root_;
  std::string path_;
  EmergencyCleanup listed_;  // removed at once if the process must end
  int lockFd_ = -1;          // the folder, open and locked
};

// "ATemp%d.jpg" for frame 0, "ATemp%d_%d.jpg" for frame k >= 1.
std::string TempJpegName(int row, int frame);

}  // namespace tessaly
