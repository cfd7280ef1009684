// The document property sheets behind DM_PROMPT.
#pragma once

#include <nt/base.h>
#include <nt/driverui.h>

// The sheets' result (1 OK, 0 cancel); -1 while the common property sheet
// library or its entry is missing.
LONG RunDocumentPropertySheets(DOCUMENTPROPERTYHEADER* header);
