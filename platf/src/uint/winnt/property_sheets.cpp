// The sheets are not built yet: the interactive path answers as it does
// when the common property sheet library cannot be used.
#include "property_sheets.h"

LONG RunDocumentPropertySheets(DOCUMENTPROPERTYHEADER*) { return -1; }
