/*
 * Turns the Type text of a script section into an object of the matching class. Both public
 * functions search the same table through Row, so a type that IsInstallObjectType accepts is one
 * CreateInstallObject can make. A new type needs a name constant, a class with the three-argument
 * constructor and a table row.
 */
#include "objecttypes.h"

#include <new>

#include "conditional.h"
#include "copyfilesaction.h"
#include "deletefilesaction.h"
#include "diraction.h"
#include "displayaction.h"
#include "executeaction.h"
#include "feature.h"
#include "modifyenvaction.h"
#include "modifyuiaction.h"

namespace {

using Factory = CInstallObject* (*)(WView section, WView type, bool optional);

template <typename T>
CInstallObject* Make(WView section, WView type, bool optional) {
  // The nothrow form turns lack of memory into a null result, which the caller must check for.
  return new (std::nothrow) T(section, type, optional);
}

struct TypeRow {
  const char16_t* type;
  Factory make;
};

constexpr TypeRow kTypes[] = {
    {kTypeFeature, &Make<CFeature>},
    {kTypeProduct, &Make<CFeature>},
    {kTypeConditionalAction, &Make<CConditionalAction>},
    {kTypeCopyFilesAction, &Make<CCopyFilesAction>},
    {kTypeDeleteFilesAction, &Make<CDeleteFilesAction>},
    {kTypeDirAction, &Make<CDirAction>},
    {kTypeDisplayAction, &Make<CDisplayAction>},
    {kTypeModifyEnvAction, &Make<CModifyEnvAction>},
    {kTypeModifyUIAction, &Make<CModifyUIAction>},
    {kTypeExecuteAction, &Make<CExecuteAction>},
};

const TypeRow* Row(WView type) {
  for (const TypeRow& row : kTypes)
    if (EqualNoCase(row.type, type)) return &row;
  return nullptr;
}

}  // namespace

bool IsInstallObjectType(WView type) { return Row(type) != nullptr; }

CInstallObject* CreateInstallObject(WView type, WView section, bool optional) {
  const TypeRow* row = Row(type);
  // The factory takes section before type, the reverse of this function's own order.
  return row ? row->make(section, type, optional) : nullptr;
}
