// System errors as programs print them.
#include <gtest/gtest.h>

#include <string>

#include <nt/base.h>
#include <plat/error_message.h>

namespace {

TEST(ErrorMessage, NumberAndTextAsASentencePart) {
  const struct {
    DWORD code;
    const char* text;
  } cases[] = {
      {ERROR_INVALID_PRINTER_NAME, "error 1801: the printer name is invalid"},
      {ERROR_REGISTRY_IO_FAILED, "error 1016: an I/O operation initiated by the registry failed unrecoverably"},
      {ERROR_FILE_NOT_FOUND, "error 2: the system cannot find the file specified"},
      {ERROR_UNKNOWN_PORT, "error 1796: the specified port is unknown"},
      {99999, "error 99999"},  // a code without a text
  };
  for (const auto& c : cases) EXPECT_EQ(plat::ErrorMessage(c.code), c.text);
  SetLastError(ERROR_ACCESS_DENIED);
  plat::ErrorMessage(99999);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));  // the caller's last error stays
}

}  // namespace
