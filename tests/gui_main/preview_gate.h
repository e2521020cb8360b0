// The preview pane's own decoder behind a gate the test opens, so that a
// load is as slow as the test needs it.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>

#include "ui/preview_static.h"

namespace tessaly::test {

// A path decodes once the test opens it, or stops when the pane cancels it.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<QString> open;
  QStringList started;
  std::set<QString> stopped;

  ui::PreviewDecoder Decoder() {
    return [this](const QString& path, uint32_t w, uint32_t h, const std::atomic<bool>& cancel) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        started << path;
        changed.notify_all();
        while (!open.count(path) && !cancel.load())
          changed.wait_for(lock, std::chrono::milliseconds(5));
        if (!open.count(path)) {
          stopped.insert(path);
          throw std::runtime_error("stopped");
        }
      }
      return ui::DecodePreviewPicture(path, w, h, cancel);
    };
  }
  void Open(const QString& path) {
    std::lock_guard<std::mutex> lock(mutex);
    open.insert(path);
    changed.notify_all();
  }
  bool Started(const QString& path) {
    std::lock_guard<std::mutex> lock(mutex);
    return started.contains(path);
  }
  bool Stopped(const QString& path) {
    std::lock_guard<std::mutex> lock(mutex);
    return stopped.count(path) > 0;
  }
};

}  // namespace tessaly::test
