// base64, md5 and sha1 of texts and files (the file by the read rule). Their rows are the runner's
// (the platform group's order).
#pragma once

#include "runtime/builtin_kit.h"

namespace hash_builtins {
RZL_BUILTIN(F_Base64Encode);
RZL_BUILTIN(F_Base64Decode);
RZL_BUILTIN(F_Md5StringUtf8);
RZL_BUILTIN(F_Md5StringUnicode);
RZL_BUILTIN(F_Sha1StringUtf8);
RZL_BUILTIN(F_Sha1StringUnicode);
RZL_BUILTIN(F_Md5File);
RZL_BUILTIN(F_Sha1File);
}  // namespace hash_builtins
