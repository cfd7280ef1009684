/*
 * Checks the parser of port configuration texts, with its defaults and its errors, and the rule
 * for port names.
 */
#include <gtest/gtest.h>

#include <plat/root.h>

#include "port_config.h"

namespace {

using plat::parport::BackendKind;
using plat::parport::ParsePortConfig;
using plat::parport::PortConfig;

// Backend names ignore case, spaces around "=" and carriage returns are dropped, "#" starts a
// comment line, and the last line needs no newline. A relative path is taken from the root folder.
// File and device backends need a path; sim does not.
TEST(PortConfig, Parses) {
  struct Case {
    const char* text;
    DWORD error;
    BackendKind kind;
    std::string path, module;
  } cases[] = {
      {"Backend=sim\n", 0, BackendKind::Sim, "", "printersim"},
      {"# the simulated printer\r\nbackend = SIM\r\nmodule=othersim\r\n", 0, BackendKind::Sim, "", "othersim"},
      {"Backend=device\nPath=/dev/usb/lp0\n", 0, BackendKind::Device, "/dev/usb/lp0", "printersim"},
      {"Backend=file\nPath=/tmp/x.prn", 0, BackendKind::File, "/tmp/x.prn", "printersim"},
      {"Backend=file\nPath=out/x.prn", 0, BackendKind::File, plat::root::Path() + "/out/x.prn", "printersim"},
      {"Backend=file\n", ERROR_INVALID_DATA, BackendKind::File, "", ""},
      {"Backend=device\n", ERROR_INVALID_DATA, BackendKind::File, "", ""},
      {"Path=/dev/lp0\n", ERROR_INVALID_DATA, BackendKind::File, "", ""},
      {"Backend\n", ERROR_INVALID_DATA, BackendKind::File, "", ""},
      {"", ERROR_INVALID_DATA, BackendKind::File, "", ""},
  };
  for (const Case& c : cases) {
    PortConfig got;
    EXPECT_EQ(ParsePortConfig(c.text, &got), c.error) << c.text;
    // On an error just the code counts; the other columns of those rows are fillers.
    if (c.error) continue;
    EXPECT_EQ(got.backend, c.kind) << c.text;
    EXPECT_EQ(got.path, c.path) << c.text;
    EXPECT_EQ(got.module, c.module) << c.text;
  }
}

// Upper-case letters, digits and the underscore pass. Lower case, dots, slashes, spaces and an
// empty name do not.
TEST(PortConfig, PortNames) {
  EXPECT_TRUE(plat::parport::ValidPortName(u"LPT1"));
  EXPECT_TRUE(plat::parport::ValidPortName(u"USB_001"));
  for (const char16_t* bad : {u"", u"lpt1", u"A.B", u"A/B", u"..", u"A B"})
    EXPECT_FALSE(plat::parport::ValidPortName(bad));
}

}  // namespace
