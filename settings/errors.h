// Typed errors of the settings layer.
#pragma once

#include <stdexcept>
#include <string>

namespace tessaly {

// What is wrong with a setting, for a host that words it itself.
enum class SettingsProblem {
  Other,            // what() says it
  OutOfRange,       // dpi over 0 up to kMaxDpi; a margin 0 to kMaxMarginMm
  NoPrintableArea,  // the margins leave no printable width or height on the page
  PageTooLarge,     // a page larger than readers can show (PageSizeProblem)
};

// A setting that makes the run refuse to start, with the setting named.
class SettingsError : public std::runtime_error {
 public:
  SettingsError(std::string setting, const std::string& message,
                SettingsProblem problem = SettingsProblem::Other)
      : std::runtime_error(message), setting_(std::move(setting)), problem_(problem) {}
  const std::string& setting() const noexcept { return setting_; }
  SettingsProblem problem() const noexcept { return problem_; }

 private:
  std::string setting_;
  SettingsProblem problem_;
};

}  // namespace tessaly
