// LocalPML over the real parallel-port client: pmlman in this process, its
// companion program in another driving the simulated printer on LPT1.
#include "pml_fixture.h"

#include <nt/user.h>
#include <printersim/pml.h>
#include <printersim/store.h>

namespace pmltest {
namespace {

std::vector<LPARAM>& Notices() {
  static std::vector<LPARAM> notices;
  return notices;
}
void WINAPI Notice(WPARAM, LPARAM value) { Notices().push_back(value); }

// Dispatches this thread's messages until a notice came, in real time up to 10 s.
bool WaitForNotice() {
  for (int waited = 0; waited < 10000; waited += 5) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (!Notices().empty()) return true;
    Sleep(5);
  }
  return false;
}

void Script(const std::string& key, const std::string& value) {
  printersim::Store store("LPT1");
  printersim::Store::Lock lock(store);
  std::string error;
  ASSERT_TRUE(printersim::ApplyPmlScript(store, key, value, &error)) << error;
}

struct PmlLocalTest : PmlTest {
  void SetUp() override {
    std::ofstream(plat::root::Folder("ports") + "/LPT1.conf") << "Backend=sim\n";
    PmlTest::SetUp();
    Notices().clear();
  }
};

TEST_F(PmlLocalTest, AClientOfThePrintersObjects) {
  const PMLObjectTable& t = *PMLTableFor(1);
  auto id = [&](int row) { return t[size_t(row)].item + kPMLItemHeader; };
  auto idLength = [&](int row) { return WORD(t[size_t(row)].itemLength - kPMLItemHeader); };
  LONG r = 0;
  auto client = std::make_unique<LocalPML>(&r, u"LPT1:", BYTE(0), nullptr, WORD(0), Notice, library.calls());
  ASSERT_EQ(r, PML_SUCCESS);
  ASSERT_NE(client->Get_Handle(), 0);

  // A value written on the channel is the printer's from then on.
  const uint32_t one = 1;
  BYTE reply[4] = {};
  WORD replyLength = 0;
  ASSERT_EQ(client->SetObjectValue(id(kRowPowerDown), idLength(kRowPowerDown), 0, reinterpret_cast<const BYTE*>(&one),
                                   PML_TYPE_UNSIGNED, 4, reply, 4, &replyLength),
            PML_SUCCESS);
  {
    printersim::Store store("LPT1");
    printersim::Store::Lock lock(store);
    const printersim::PmlState s = printersim::LoadPmlState(store);
    const std::string key(reinterpret_cast<const char*>(id(kRowPowerDown)), idLength(kRowPowerDown));
    auto it = std::find_if(s.objects.begin(), s.objects.end(), [&](auto& o) { return o.id == key; });
    ASSERT_NE(it, s.objects.end());
    EXPECT_EQ(it->value, std::string(1, '\x01'));
  }

  // A trap of the enabled device status, with the tag given at enabling.
  const WORD tag = WORD(4096 + kRowDeviceStatus);
  ASSERT_EQ(client->EnableNotification(id(kRowDeviceStatus), idLength(kRowDeviceStatus), tag), PML_SUCCESS);
  Script("paperout", "1");
  ASSERT_TRUE(WaitForNotice());
  EXPECT_EQ(Notices()[0], LPARAM(uint32_t(client->Get_Handle()) << 16 | PML_NOTICE_TRAP));
  WORD gotTag = 0, length = 0;
  BYTE value[4] = {};
  BYTE type = 0;
  ASSERT_EQ(client->ReadTrap(&gotTag, value, sizeof value, &length, &type), PML_SUCCESS);
  EXPECT_EQ(gotTag, tag);
  uint32_t status = 0;
  std::memcpy(&status, value, 4);
  EXPECT_EQ(status & 0x1, 0x1u);
  EXPECT_EQ(client->ReadTrap(&gotTag, value, sizeof value, &length, &type), PML_NOTHING);

  // The value read back, through a handler of the row.
  PMLObjectHandler h(id(kRowDeviceStatus), idLength(kRowDeviceStatus), t[kRowDeviceStatus].type,
                     t[kRowDeviceStatus].flags, tag, events.get(), caps.get(), u"LPT1:", kPrinter, library.calls());
  uint32_t read = 0;
  ASSERT_EQ(h.GetValue(client.get(), &read, &type), 0);
  EXPECT_EQ(read & 0x1, 0x1u);
  EXPECT_GE(client->DisableNotification(id(kRowDeviceStatus), idLength(kRowDeviceStatus), tag), 0);

  // An object the printer does not have: its status maps to the binder's missing object.
  const BYTE unknown[] = {1, 9, 9};
  BYTE buffer[4];
  EXPECT_EQ(MapPMLResult(client->GetObjectValue(unknown, 3, 0, buffer, 4, &type, &length), events.get(), 1),
            kPMLNoObject);
  client.reset();
}

}  // namespace
}  // namespace pmltest
