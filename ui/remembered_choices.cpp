#include "ui/remembered_choices.h"

#include <QSettings>
#include <cmath>
#include <string>

namespace tessaly::ui {

namespace {

using S = ConversionSettings;

struct TextField {
  const char* key;
  std::string S::*field;
};
struct IntField {
  const char* key;
  int S::*field;
  int min, max;
};
struct NumberField {
  const char* key;
  double S::*field;
  double min, max;
};

// The passwords and the output path are not here on purpose.
constexpr TextField kTexts[] = {
    {"title", &S::title},           {"subject", &S::subject},
    {"author", &S::author},         {"keywords", &S::keywords},
    {"creator", &S::creator},       {"footerText", &S::footerText},
    {"headerText", &S::headerText}, {"watermarkText", &S::watermarkText},
};
constexpr IntField kInts[] = {
    {"allowPrint", &S::allowPrint, 0, 1},   {"allowCopy", &S::allowCopy, 0, 1},
    {"allowModify", &S::allowModify, 0, 1}, {"encrypt", &S::encrypt, 0, 1},
    {"key128", &S::key128, 0, 1},           {"headerAlign", &S::headerAlign, 0, 2},
    {"footerAlign", &S::footerAlign, 0, 2}, {"watermarkPosition", &S::watermarkPosition, 0, 8},
    {"scaleMode", &S::scaleMode, 0, 2},     {"landscape", &S::landscape, 0, 1},
    {"outputType", &S::outputType, 0, 1},
};
constexpr NumberField kNumbers[] = {
    {"marginTopMm", &S::marginTopMm, 0, 1e6},
    {"marginBottomMm", &S::marginBottomMm, 0, 1e6},
    {"marginLeftMm", &S::marginLeftMm, 0, 1e6},
    {"marginRightMm", &S::marginRightMm, 0, 1e6},
    {"dpi", &S::dpi, 1e-3, 1e6},
    {"watermarkSizeMm", &S::watermarkSizeMm, 0, 1e6},
    {"scaleFactor", &S::scaleFactor, kScaleFactorMin, kScaleFactorMax},
};

QString Key(const char* name) { return QStringLiteral("choices/") + QLatin1String(name); }

const QString kPageSizeKey = QStringLiteral("choices/pageSize");

}  // namespace

void SaveChoices(QSettings& memory, const ConversionSettings& settings,
                 const QString& pageSizeText) {
  for (const TextField& f : kTexts)
    memory.setValue(Key(f.key), QString::fromStdString(settings.*f.field));
  for (const IntField& f : kInts) memory.setValue(Key(f.key), settings.*f.field);
  // Numbers as C-locale text, whatever the desktop's locale.
  for (const NumberField& f : kNumbers)
    memory.setValue(Key(f.key), QString::number(settings.*f.field, 'g', 17));
  memory.setValue(kPageSizeKey, pageSizeText);
}

QString LoadChoices(const QSettings& memory, ConversionSettings& settings) {
  for (const TextField& f : kTexts) {
    const QVariant v = memory.value(Key(f.key));
    if (v.isValid()) settings.*f.field = v.toString().toStdString();
  }
  for (const IntField& f : kInts) {
    bool ok = false;
    const int v = memory.value(Key(f.key)).toString().toInt(&ok);
    if (ok && v >= f.min && v <= f.max) settings.*f.field = v;
  }
  for (const NumberField& f : kNumbers) {
    bool ok = false;
    const double v = memory.value(Key(f.key)).toString().toDouble(&ok);
    if (ok && std::isfinite(v) && v >= f.min && v <= f.max) settings.*f.field = v;
  }
  return memory.value(kPageSizeKey).toString();
}

}  // namespace tessaly::ui
