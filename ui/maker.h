// The maker's name, rights notice and addresses, shown in the About box.
#pragma once

#include <QtGlobal>  // QT_TRANSLATE_NOOP: the notice is translated in the About box

namespace tessaly::ui::maker {

inline constexpr char kName[] = "Qorva";
inline constexpr char kRightsNotice[] = QT_TRANSLATE_NOOP("CAboutDlg", "版权所有 (C) 2026 Qorva");
inline constexpr char kEmail[] = "info@qorva.com";
inline constexpr char kWebAddress[] = "www.qorva.com";

}  // namespace tessaly::ui::maker
