// The entry points the spooler and the client library find by name in the
// driver's user-interface module.
#pragma once

#define DRVUI_API extern "C" __attribute__((visibility("default")))
