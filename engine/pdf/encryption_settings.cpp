// The encryption the settings ask for (pdf_output.h).
#include "engine/pdf/pdf_output.h"

namespace tessaly {

// Any nonzero setting counts as allowed: print and copy without modify give 4 + 0 + 16 = 20.
int PermissionValue(const ConversionSettings& s) {
  return (s.allowPrint != 0 ? 4 : 0) + (s.allowModify != 0 ? 8 : 0) + (s.allowCopy != 0 ? 16 : 0);
}

// With both flags set the writer tests aes256 first, so key128 has no effect.
EncryptionOptions EncryptionFromSettings(const ConversionSettings& s) {
  EncryptionOptions e;
  e.userPassword = s.userPassword;
  e.ownerPassword = s.ownerPassword;
  e.key128 = s.key128 != 0;
  e.aes256 = s.aes256 != 0;
  e.permissions = PermissionValue(s);
  return e;
}

}  // namespace tessaly
