// The keys of an image stream beyond its data: colour space, depth, filter
// and the filter's parameters, as the stored picture needs them.
#pragma once

#include <podofo/podofo.h>

#include <optional>

#include "imaging/stored_image.h"

namespace tessaly::internal {

// The colour space of `components` colours: [/ICCBased profile] when the
// image has a profile that serves, else the device space.
PoDoFo::PdfVariant ColourSpace(int components, const std::optional<PoDoFo::PdfReference>& icc);

// The components of the colour space a profile must describe for a
// picture stored as `colour` (a palette's colours are RGB).
int ProfileComponentsFor(imaging::StoredColour colour);

// The keys of an image stream whose data is stored as `stored` says, other
// than JPEG data: its depth, colour space, filter and the filter's
// parameters.
void AddStoredImageKeys(PoDoFo::PdfDictionary& dict, const imaging::StoredImage& stored,
                        const std::optional<PoDoFo::PdfReference>& icc);

}  // namespace tessaly::internal
