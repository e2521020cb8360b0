// Image preparation: one frame of an input file becomes a temporary JPEG at
// quality 99, grey (one component) or colour (three components).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/image.h"

namespace tessaly::imaging {

// Decodes frame 0 of the file; nullptr when it cannot be decoded. The
// reason, when wanted, is in *error.
std::unique_ptr<Image> DecodeImage(const std::string& path, const Limits& limits = {},
                                   std::optional<ImagingError>* error = nullptr);

// The image's frame count as the run sees it (0 for single-frame formats).
int FrameCount(const Image& image);

// Frame 0 of a JPEG file, straight from its bytes when the file allows it
// (see FrameSequence::TranscodeJpeg): false, nothing written, otherwise.
// When written, the resolution the file states goes to *stated, its ICC
// profile to *iccProfile and its picture in grey levels to *grey (if given:
// what text recognition reads, without a second decode).
bool TranscodeFrameJpeg(const FrameSequence& frames, const std::string& tempPath,
                        const Limits& limits, Resolution* stated = nullptr,
                        std::vector<uint8_t>* iccProfile = nullptr, Frame* grey = nullptr);

// Whether a JPEG can hold a picture of this size (at most 65500 pixels a
// side, libjpeg's JPEG_MAX_DIMENSION).
bool JpegCanHold(uint64_t width, uint64_t height);

// Frame 0, from the row's decoded object (changed in place).
void WriteFrameJpeg(Image& image, const std::string& tempPath);
// The same, throwing the writer's ImagingError (see Image::WriteJpegFile)
// when no file is written.
void SaveFrameJpeg(Image& image, const std::string& tempPath);
// Frame k >= 1, decoded afresh from the file. Leaves no file on failure.
void WriteFrameJpeg(const std::string& path, int frame, const std::string& tempPath,
                    const Limits& limits = {});

}  // namespace tessaly::imaging
