/*
 * Lets the user pick a printer model and a local port and writes the choice to the symbol table.
 * When the page opens, the models come from one symbol and the ports from the spooler, and a
 * second symbol of port and device pairs preselects one of each. Leaving by Next or Finish reads
 * the controls back into the members and stores them. The controls must be read first, as the
 * printer's name is made from the model just read.
 */
#include "localportpage.h"

#include <nt/msgbox.h>
#include <nt/spooler.h>

#include "displaycommon.h"
#include "environment.h"
#include "log.h"
#include "symbol.h"

namespace {

constexpr char16_t kSource[] = u"localportpage";
constexpr char16_t kNotice[] = u"Please turn on your QZ Orlenta Pro Mirrak\nbefore continuing with the installation.";

// Without an environment object the answer is false, and the page acts as on any system but NT
// 4.0.
bool IsNT40() { return GetEnvironment() && GetEnvironment()->IsNT40(); }

// Changes the letters a to z only; other characters, accented ones included, stay as they are and
// must match exactly.
WString Upper(WView text) {
  WString out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return out;
}

// The items of a list symbol whose first character is its separator.
std::vector<WString> Items(const WString& value) {
  // The value brings its own separator: ",A,B" is cut at the commas into A and B. A value of one
  // character or none gives no items.
  std::vector<WString> items;
  if (value.size() > 1) Split(WView(value).substr(1), WView(value).substr(0, 1), items);
  return items;
}

std::vector<WString> ComboItems(HWND combo) {
  std::vector<WString> items;
  const int n = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    WCHAR text[512];
    // CB_GETLBTEXT takes no buffer size, so an item of 512 characters or more would overrun the
    // array. An empty string stands in for it, which keeps the vector's indexes equal to the
    // combo's.
    if (SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(i), 0) >= 512) {
      items.emplace_back();
      continue;
    }
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    items.emplace_back(text);
  }
  return items;
}

WString SelectedText(HWND combo) {
  // With nothing selected the index is CB_ERR (-1), and the result is an empty text.
  const int i = int(SendMessageW(combo, CB_GETCURSEL, 0, 0));
  std::vector<WString> items = ComboItems(combo);
  return i >= 0 && size_t(i) < items.size() ? items[size_t(i)] : WString();
}

}  // namespace

CLocalPortPage::CLocalPortPage(CSetupPropertySheet* sheet, int index)
    : CSetupPage(kTemplate, sheet, index), makeDefault_(IsNT40() ? 0 : 1) {}

BOOL CLocalPortPage::OnInitDialog() {
  fw::PropertyPage::OnInitDialog();
  CheckDlgButton(hwnd_, kMakeDefault, makeDefault_ ? BST_CHECKED : BST_UNCHECKED);
  // Returns only once the notice is dismissed, so the ports are enumerated after that.
  MessageBoxW(hwnd_, kNotice, u"Notice", MB_TASKMODAL | MB_ICONINFORMATION);
  bool filled = FillModels();
  if (!filled) {
    DisplayFailed(kSource, __LINE__, u"\nSupported Printers could not be loaded into the combo box IDC_PRINTER\n");
  } else {
    filled = FillPorts();
  }
  if (!filled) {
    DisplayFailed(kSource, __LINE__, u"\nLocal Ports could not be loaded into the combo box IDC_LOCALPORTLIST\n");
    return TRUE;
  }
  if (!SelectDefault()) SetDlgItemTextW(hwnd_, kNote, ResourceString(kNoPairNote).c_str());
  // On NT 4.0 the box stays clear and disabled, in step with StoreSelections, which returns there
  // before it touches the attributes.
  if (IsNT40()) EnableWindow(GetDlgItem(kMakeDefault), FALSE);
  return TRUE;
}

bool CLocalPortPage::FillModels() {
  WString products;
  if (!ResolveSymbol(u"SupportedProducts", products)) {
    DisplayFailed(kSource, __LINE__, u"\nCould not resolve SupportedProducts symbol\n");
    return false;
  }
  for (const WString& model : Items(products)) {
    const LRESULT r = SendDlgItemMessage(kModels, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(model.c_str()));
    if (r < 0) {  // CB_ERR, or no room
      DisplayFailed(kSource, __LINE__, u"\nCould not Add Supported printer names to list box\n");
      return false;
    }
  }
  return true;
}

// The first call, without a buffer, asks for the size and is expected to fail with
// ERROR_INSUFFICIENT_BUFFER; the second fills the buffer. No ports at all gives false, while ports
// of which none is an LPT port give true and an empty list.
bool CLocalPortPage::FillPorts() {
  DWORD needed = 0, count = 0;
  if (!EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    DisplayFailed(kSource, __LINE__, u"\nEnumerate Ports Failure.\n");
    return false;
  }
  // At least one byte, so that the second call gets a real pointer even when no size was asked
  // for.
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (!EnumPortsW(nullptr, 1, buffer.data(), DWORD(buffer.size()), &needed, &count)) {
    DisplayFailed(kSource, __LINE__, u"\nEnumerate Ports Failure.\n");
    return false;
  }
  if (count == 0) return false;
  const auto* ports = reinterpret_cast<const PORT_INFO_1W*>(buffer.data());
  CLog* log = GetLog();
  HWND list = GetDlgItem(kPorts);
  // The test comes before the decrement, which keeps the unsigned index from wrapping: with a
  // count of 3 the body sees 2, 1 and 0.
  for (DWORD i = count; i-- > 0;) {
    const WString name = ports[i].pName ? ports[i].pName : u"";
    if (!Contains(name, u"LPT")) {
      LogLine(log, u"Port %s not added to port list\n", name);
      continue;
    }
    // Exactly the same text: the list's own search ignores case.
    bool duplicate = false;
    for (const WString& have : ComboItems(list)) duplicate = duplicate || have == name;
    if (duplicate) {
      LogLine(log, u"Port %s is a duplicate\n", name);
      continue;
    }
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    LogLine(log, u"Port %s added to port list\n", name);
  }
  return true;
}

// Selects the first model that contains a device name from the pairs, ignoring case, and then that
// pair's port. Whatever is not found falls back to the first entry, and the false result makes
// OnInitDialog show the note.
bool CLocalPortPage::SelectDefault() {
  HWND models = GetDlgItem(kModels), ports = GetDlgItem(kPorts);
  int modelIndex = -1, portIndex = -1;
  CLog* log = GetLog();
  WString pairs;
  if (!GetSymbolTable()) {
    DisplayFailed(kSource, __LINE__, u"\nCould not get symbol table\n");
  } else if (!ResolveSymbol(u"ListOfPortsAndDevices", pairs)) {
    LogText(log, u"\nCould not resolve ListOfPortsAndDevices symbol\n");
  } else {
    LogLine(log, u"PortsAndDevices = %s", pairs);
    const std::vector<WString> items = Items(pairs);
    const std::vector<WString> modelList = ComboItems(models);
    WString port;
    // The combo's order counts before the pairs' order. With the pairs LPT1:, ABC, LPT2:, XYZ and
    // the models "XYZ 10" and "ABC 20", the first model matches the second pair, so "XYZ 10" and
    // LPT2: are chosen.
    for (size_t m = 0; m < modelList.size() && modelIndex < 0; ++m) {
      const WString model = Upper(modelList[m]);
      // Steps by two, port first and device second; a port left over at the end without a device
      // is ignored.
      for (size_t p = 0; p + 1 < items.size(); p += 2) {
        const WString device = Upper(items[p + 1]);
        if (!device.empty() && Contains(model, device)) {
          modelIndex = int(m);
          port = Upper(items[p]);
          break;
        }
      }
    }
    if (modelIndex >= 0) {
      const std::vector<WString> portList = ComboItems(ports);
      for (size_t p = 0; p < portList.size() && portIndex < 0; ++p)
        if (EqualNoCase(portList[p], port)) portIndex = int(p);
    }
  }
  // On an empty list selecting entry 0 fails and nothing is selected, so ReadControls later gets
  // an empty text.
  SendMessageW(models, CB_SETCURSEL, WPARAM(modelIndex >= 0 ? modelIndex : 0), 0);
  SendMessageW(ports, CB_SETCURSEL, WPARAM(portIndex >= 0 ? portIndex : 0), 0);
  return modelIndex >= 0 && portIndex >= 0;
}

BOOL CLocalPortPage::OnSetActive() {
  fw::PropertyPage::OnSetActive();
  // On NT 4.0 the wizard ends here, so OnWizardFinish does the storing; elsewhere OnWizardNext
  // does.
  Buttons(IsNT40() ? PSWIZB_FINISH : PSWIZB_NEXT, kSource, u"\nUnable to set wizard buttons.\n");
  return TRUE;
}

LRESULT CLocalPortPage::OnWizardNext() {
  StoreSelections();  // the wizard goes on whatever the store gave
  return 0;
}

BOOL CLocalPortPage::OnWizardFinish() {
  StoreSelections();
  return TRUE;
}

void CLocalPortPage::ReadControls() {
  model_ = SelectedText(GetDlgItem(kModels));
  port_ = SelectedText(GetDlgItem(kPorts));
  makeDefault_ = IsDlgButtonChecked(hwnd_, kMakeDefault) == BST_CHECKED ? 1 : 0;
}

// The result speaks for the printer's name and the product only. A port that could not be stored,
// or attributes that could not be read, are reported or logged but do not make it false.
bool CLocalPortPage::StoreSelections() {
  ReadControls();
  CLog* log = GetLog();
  bool portStored = StoreText(u"PORT", port_);
  if (!portStored)
    DisplayFailed(kSource, __LINE__, u"\nThe Dialog Data for IDC_PORT could not be written to the symbol table\n");
  if (port_.empty() || !portStored) {
    DisplayFailed(kSource, __LINE__, u"\nm_LocalPortSelected was empty\n");
  } else {
    WString portNC = port_;
    // PORTNC is the port without its closing colon: "LPT1:" gives "LPT1", and a name without a
    // colon is stored unchanged. Calling back() needs a text that is not empty, which the test
    // above ensures.
    if (portNC.back() == u':') {
      portNC.pop_back();
      LogLine(log, u"\nPortNC contents: %s\n", portNC);
    }
    if (!StoreText(u"PORTNC", portNC))
      DisplayFailed(kSource, __LINE__, u"\nThe PortNC symbol could not be written to the symbol table\n");
  }
  // Each runs only when the one before succeeded; each that did not is reported.
  const bool named = UniquePrinterName();
  const bool friendly = named && StoreText(u"PrinterFriendlyName", friendlyName_);
  const bool product = friendly && StoreText(u"Product", model_);
  if (!named) DisplayFailed(kSource, __LINE__, u"\nCould not determine a unique install printer name.\n");
  if (!friendly)
    DisplayFailed(kSource, __LINE__, u"\nPrinterFriendlyName could not be written to the symbol table.\n");
  if (!product) DisplayFailed(kSource, __LINE__, u"\nProduct could not be written to the symbol table.\n");
  if (!product || IsNT40()) return product;
  uint32_t attributes = 0;
  if (!GetNumberSymbol(u"PrinterAttributes", attributes, u"hex")) {
    LogText(log, u"PrinterAttributes symbol could not be resolved\n");
    return product;
  }
  // The bit is added to the value read from the symbol, so the other bits survive: 0x40 becomes
  // 0x44 with the box ticked and stays 0x40 with it clear.
  if (makeDefault_) attributes |= kDefaultPrinterAttribute;
  LogLine(log, u"PrinterAttributes are 0x%04x\n", attributes);
  StoreSymbol(u"PrinterAttributes", FormatText(u"0x%x", {attributes}), u"hex", true);
  return product;
}

WString CLocalPortPage::UniqueName(WView model, const std::vector<WString>& taken, WView copyFormat, WString* copy) {
  auto free = [&](const WString& name) {
    for (const WString& t : taken)
      if (t == name) return false;
    return true;
  };
  copy->clear();
  WString name(model);
  // Among taken.size() + 1 distinct names one is free; a copy text that
  // does not hold the number (a broken resource) would repeat for ever.
  for (uint32_t n = 2; !free(name) && n <= taken.size() + 2; ++n) {
    *copy = FormatText(copyFormat, {n});
    // Starts from the model again, not from the last name tried, or the copy texts would pile up.
    // If "M" and "M (copy 2)" are taken, n = 2 fails, n = 3 gives "M (copy 3)", and *copy holds
    // "(copy 3)".
    name = WString(model) + u" " + *copy;
  }
  return name;
}

// Collects the names of the local and connected printers whose driver name equals model_, then
// lets UniqueName find a free one. ReadControls must have set model_ before.
bool CLocalPortPage::UniquePrinterName() {
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, count = 0;
  std::vector<BYTE> buffer;
  // With no printers this call can succeed at once; the count is then 0, and the loop below never
  // reads the empty buffer.
  bool ok = EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &count) != FALSE;
  if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    buffer.resize(needed);
    ok = EnumPrintersW(flags, nullptr, 2, buffer.data(), needed, &needed, &count) != FALSE;
  }
  if (!ok) {
    DisplayFailed(kSource, __LINE__,
                  u"\nFailed to get printer friendly names for printer model being installed.\n");
    return false;
  }
  std::vector<WString> taken;
  const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (printers[i].pDriverName && model_ == printers[i].pDriverName && printers[i].pPrinterName)
      taken.emplace_back(printers[i].pPrinterName);
  WString copy;
  friendlyName_ = UniqueName(model_, taken, ResourceString(kCopyFormat), &copy);
  CLog* log = GetLog();
  LogLine(log, u"\nCopyN value: %s\n", copy);
  LogLine(log, u"\nm_PrinterFriendlyName value: %s\n", friendlyName_);
  LogLine(log, u"\nm_PrinterSelected value: %s\n", model_);
  // Stored even when empty, so that a copy text from an earlier pass through the page does not
  // remain.
  if (!StoreText(u"CopyN", copy)) {
    DisplayFailed(kSource, __LINE__, u"\nCopyN could not be written to the symbol table.\n");
    return false;
  }
  return true;
}
