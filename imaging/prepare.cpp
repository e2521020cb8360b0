// Image preparation: one frame of an input file becomes a JPEG at quality 99
// on disk, grey when the frame is grey levels of the ramp, colour otherwise.
#include "imaging/prepare.h"

namespace tessaly::imaging {

namespace {

constexpr int kPreparedJpegQuality = 99;

void SaveFrame(Image& image, const std::string& tempPath) {
  if (!image.IsGrayScale()) image.IncreaseBpp24();
  image.SetJpegQuality(kPreparedJpegQuality);
  image.SaveJpeg(tempPath);  // a failed save leaves no file; nothing to report
}

}  // namespace

std::unique_ptr<Image> DecodeImage(const std::string& path, const Limits& limits,
                                   std::optional<ImagingError>* error) {
  auto image = std::make_unique<Image>(limits);
  if (!image->Load(path)) {
    if (error != nullptr) *error = image->error();
    return nullptr;
  }
  return image;
}

int FrameCount(const Image& image) { return image.GetNumFrames(); }

bool TranscodeFrameJpeg(const FrameSequence& frames, const std::string& tempPath,
                        const Limits& limits, Resolution* stated, std::vector<uint8_t>* iccProfile,
                        Frame* grey) {
  return frames.TranscodeJpeg(tempPath, kPreparedJpegQuality, limits, stated, iccProfile, grey);
}

void WriteFrameJpeg(Image& image, const std::string& tempPath) { SaveFrame(image, tempPath); }

void SaveFrameJpeg(Image& image, const std::string& tempPath) {
  if (!image.IsGrayScale()) image.IncreaseBpp24();
  image.SetJpegQuality(kPreparedJpegQuality);
  image.WriteJpegFile(tempPath);
}

void WriteFrameJpeg(const std::string& path, int frame, const std::string& tempPath,
                    const Limits& limits) {
  Image second(limits);
  second.SetFrame(frame);
  second.Load(path);  // on failure the object is empty and SaveJpeg writes nothing
  SaveFrame(second, tempPath);
  second.Destroy();
}

}  // namespace tessaly::imaging
