// What the window remembers between runs: every value of the settings record
// except the passwords (and the output path, which names this run's file),
// and the main window's row choices. Stored under "choices/" in the
// window's memory file; a value that is missing, of the wrong type or out
// of its range is left at what the record holds.
#pragma once

#include <QString>

#include "settings/conversion_settings.h"

class QSettings;

namespace tessaly::ui {

// The record's remembered fields, with `pageSizeText` the text of the chosen
// page-size row (a catalogue may change between runs: the row is found
// again by its text).
void SaveChoices(QSettings& memory, const ConversionSettings& settings,
                 const QString& pageSizeText);
// Fills the remembered fields of `settings` (never the passwords or the
// output path) and returns the remembered page-size row's text (empty when
// none).
QString LoadChoices(const QSettings& memory, ConversionSettings& settings);

}  // namespace tessaly::ui
