// The installer's messages: ids of the message library (setupmsg) and the
// number of texts each report passes. ReportError checks the count at
// compile time; the tests check every text's placeholders against it. Texts
// may also refer to symbols the reporter stores first (CurrentName...).
#pragma once

#include <cstddef>
#include <cstdint>

// X(name, id, number of text arguments)
#define SETUPENG_MESSAGES(X)                  \
  X(kMsgNoDisplayFunction, 100, 0)            \
  X(kMsgDisplayThreadNotStarted, 102, 0)      \
  X(kMsgDisplayEventNotReset, 103, 0)         \
  X(kMsgDisplayFailed, 104, 0)                \
  X(kMsgDisplayNoController, 105, 0)          \
  X(kMsgDisplayActionNotFound, 106, 1)        \
  X(kMsgStepSectionMissing, 107, 0)           \
  X(kMsgProductNoMemory, 108, 0)              \
  X(kMsgNoController, 109, 0)                 \
  X(kMsgUninstallWithoutIniFile, 110, 0)      \
  X(kMsgInstallScriptNotOpened, 111, 0)       \
  X(kMsgUninstallScriptNotOpened, 112, 0)     \
  X(kMsgInstallStepsBad, 113, 0)              \
  X(kMsgRootSymbolNoMemory, 114, 0)           \
  X(kMsgNoProgramPath, 115, 0)                \
  X(kMsgNoSystemDirectory, 116, 0)            \
  X(kMsgNoSymbolTableForPrinter, 117, 0)      \
  X(kMsgBadCommandLine, 118, 1)               \
  X(kMsgBadDefineSwitch, 119, 1)              \
  X(kMsgBadFileLine, 121, 1)                  \
  X(kMsgFileEntryRefused, 122, 0)             \
  X(kMsgCopyEntryNoMemory, 123, 0)            \
  X(kMsgCopyListEmpty, 124, 1)                \
  X(kMsgCopyQueueNotOpened, 125, 0)           \
  X(kMsgCopyCallbackContext, 126, 0)          \
  X(kMsgCopyCommitFailed, 127, 0)             \
  X(kMsgDeleteEntryNoMemory, 128, 0)          \
  X(kMsgDeleteListEmpty, 129, 1)              \
  X(kMsgDeleteQueueNotOpened, 130, 0)         \
  X(kMsgDeleteCallbackContext, 131, 0)        \
  X(kMsgDirNotCreated, 132, 1)                \
  X(kMsgBadWaitValue, 133, 0)                 \
  X(kMsgNoUninstallCopySection, 134, 1)       \
  X(kMsgLibraryNotLoaded, 135, 1)             \
  X(kMsgNoThreadStarter, 136, 0)              \
  X(kMsgBadEntryLine, 137, 1)                 \
  X(kMsgNoMemory, 138, 0)                     \
  X(kMsgNoNameNotAllowed, 139, 1)             \
  X(kMsgBadEntryType, 140, 0)                 \
  X(kMsgEntryNotDeleted, 141, 1)              \
  X(kMsgTextEntryNotStored, 142, 0)           \
  X(kMsgEntryNotStored, 143, 1)               \
  X(kMsgHexNoMemory, 144, 0)                  \
  X(kMsgBadHexText, 145, 1)                   \
  X(kMsgBadExecuteWait, 146, 0)               \
  X(kMsgBadExecuteLine, 147, 0)               \
  X(kMsgBadExecuteType, 148, 1)               \
  X(kMsgExecuteStepNoMemory, 149, 0)          \
  X(kMsgExecuteNoController, 150, 0)          \
  X(kMsgExecuteNoIndex, 151, 1)               \
  X(kMsgNotStarted, 152, 1)                   \
  X(kMsgChildWithoutType, 153, 1)             \
  X(kMsgUnknownType, 154, 0)                  \
  X(kMsgChildNotCreated, 155, 1)              \
  X(kMsgSymbolGroupWithoutType, 156, 1)       \
  X(kMsgSymbolGroupWrongType, 157, 0)         \
  X(kMsgBadEnvTarget, 158, 0)                 \
  X(kMsgBadRegistryRoot, 159, 1)              \
  X(kMsgBadStoreSection, 160, 1)              \
  X(kMsgRegistryKeyNotOpened, 161, 0)         \
  X(kMsgStoreNotOpened, 163, 0)               \
  X(kMsgLinkNotCreated, 164, 0)               \
  X(kMsgLinkNotSet, 165, 0)                   \
  X(kMsgLinkNotSaved, 166, 0)                 \
  X(kMsgEmptyListString, 167, 0)              \
  X(kMsgListNoMemory, 168, 0)                 \
  X(kMsgBadSymbolLine, 169, 1)                \
  X(kMsgNotANumberType, 170, 0)               \
  X(kMsgSymbolNoIndex, 172, 1)                \
  X(kMsgNoSymbolTable, 173, 0)                \
  X(kMsgSymbolTypeChanged, 175, 0)            \
  X(kMsgHexOddDigit, 176, 0)                  \
  X(kMsgRoutineNotFound, 177, 1)              \
  X(kMsgMonitorNotAdded, 178, 1)              \
  X(kMsgMonitorNotDeleted, 179, 1)            \
  X(kMsgServiceKeyNotOpened, 180, 0)          \
  X(kMsgNoDriverVersion, 181, 0)              \
  X(kMsgDriverNotStopped, 182, 0)             \
  X(kMsgDriverNotStarted, 183, 0)             \
  X(kMsgPrinterDriverNotAdded, 184, 1)        \
  X(kMsgPrinterDriverNotDeleted, 185, 1)      \
  X(kMsgPrinterNotAdded, 186, 1)              \
  X(kMsgPrinterNotOpened, 187, 1)             \
  X(kMsgPrinterNotDeleted, 188, 1)            \
  X(kMsgPrinterSymbolMissing, 189, 0)         \
  X(kMsgPrinterDataNotSet, 190, 0)            \
  X(kMsgNoPrinterName, 191, 0)                \
  X(kMsgNoPrinterSymbols, 192, 0)             \
  X(kMsgPrinterNotOpenedForData, 193, 1)      \
  X(kMsgNotASymbol, 194, 0)                   \
  X(kMsgDirNotRemoved, 195, 1)                \
  X(kMsgDisplayEventsMissing, 196, 1)         \
  X(kMsgNoTempDirectory, 197, 0)

// A message id that carries how many texts its report passes.
template <size_t Args>
struct MessageId {
  // The count lives only in the type, so the object holds nothing but the id. kMsgBadCommandLine
  // is a MessageId<1> holding 118, while kMsgNoController is a MessageId<0> holding 109; a
  // function template that takes a MessageId<Args> can deduce the count from its argument.
  uint32_t id;
};

// Turns one row into one constant: X(kMsgBadFileLine, 121, 1) becomes a MessageId<1> named
// kMsgBadFileLine with the id 121. Being inline, the constant is one entity however many sources
// include this header.
#define SETUPENG_MESSAGE_CONSTANT(name, id, args) inline constexpr MessageId<args> name{id};
// The table is expanded here for the first time and again for kAllMessages, so a row added to it
// reaches both and they cannot drift apart. Two rows with the same name would not compile, but two
// rows with the same id would, so a new id has to be checked by hand.
SETUPENG_MESSAGES(SETUPENG_MESSAGE_CONSTANT)
#undef SETUPENG_MESSAGE_CONSTANT

// Every message of the table, for checks.
struct MessageSignature {
  // The same number as in the constant of that row.
  uint32_t id;
  // The count as plain data. MessageId<0> and MessageId<1> are different types and cannot share an
  // array, so the count moves from the type into a field here.
  uint32_t args;
};
// The name is dropped and the trailing comma belongs to the row: the expansions stand side by side
// as array elements, and the comma after the last one is allowed in an initializer.
#define SETUPENG_MESSAGE_ROW(name, id, args) {id, args},
// Rows keep the order of the table, from {100, 0} to {197, 0}. The ids have gaps (101, 120, 162,
// 171 and 174 are not used), so a row's index is not its id minus 100: index 1 holds 102 and index
// 19 holds 121. Search by id instead of computing an index.
inline constexpr MessageSignature kAllMessages[] = {SETUPENG_MESSAGES(SETUPENG_MESSAGE_ROW)};
#undef SETUPENG_MESSAGE_ROW

// The message library's range and the message shown when the library named
// by CErrorObjectResourceDLL cannot be loaded.
inline constexpr uint32_t kFirstMessageId = 100;
// Inclusive, and equal to the id of the last row, kMsgNoTempDirectory. Both bounds are written by
// hand and not derived from the table, so a row with a higher id needs this raised too. An id
// inside the range need not have a row: 120 lies within it and has none.
inline constexpr uint32_t kLastMessageId = 197;
