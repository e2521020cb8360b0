// The conversion run's questions, notices, statuses and causes in the
// window's language. The engine reports typed events whose causes are
// plain English words; here each is given a text of the translation
// catalogue, so the Chinese window reads Chinese and the English window
// reads the engine's own English.
#pragma once

#include <QString>
#include <string>

#include "engine/run/run_host.h"

namespace tessaly::ui {

// Caption of the run's questions and notices ("Qorva 图像转 PDF").
QString RunCaption();

QString RunQuestionText(const RunQuestion& question);
QString RunNoticeText(const RunNotice& notice);
QString RunNoticeCaption(const RunNotice& notice);
QString RowStatusText(RowStatus status);

// A cause the engine gives in English ("no such file", "damaged: GIF:
// frame 3 of 5: data ends at row 7 of 40", "Cannot write \"/o.pdf\": No
// space left on device", a settings message, ...) in the window's
// language. Causes are read by the catalogue of the forms the engine
// writes, one part inside another; what no form matches (a codec
// library's own words) is kept as it is. The English window gets the
// cause back unchanged.
QString CauseText(const std::string& cause);

// A ConversionSettings field as the settings dialog calls it ("the top
// margin" for marginTopMm).
QString SettingName(const std::string& field);

}  // namespace tessaly::ui
