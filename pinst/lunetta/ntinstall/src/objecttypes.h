// The table from an install script's Type to the class it makes.
#pragma once

#include "installobject.h"

inline constexpr char16_t kTypeFeature[] = u"Feature";
inline constexpr char16_t kTypeProduct[] = u"Product";
inline constexpr char16_t kTypeConditionalAction[] = u"ConditionalAction";
inline constexpr char16_t kTypeCopyFilesAction[] = u"CopyFilesAction";
inline constexpr char16_t kTypeDeleteFilesAction[] = u"DeleteFilesAction";
inline constexpr char16_t kTypeDirAction[] = u"DirAction";
inline constexpr char16_t kTypeDisplayAction[] = u"DisplayAction";
inline constexpr char16_t kTypeModifyEnvAction[] = u"ModifyEnvAction";
inline constexpr char16_t kTypeModifyUIAction[] = u"ModifyUIAction";
inline constexpr char16_t kTypeExecuteAction[] = u"ExecuteAction";

// Whether the table has a class for the type (compared without regard to case).
bool IsInstallObjectType(WView type);
// A new object of the type's class with the type text as written; null for a
// type the table lacks or when memory runs out.
CInstallObject* CreateInstallObject(WView type, WView section, bool optional);
