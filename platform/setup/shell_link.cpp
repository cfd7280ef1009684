// The shell-link object and the per-thread component initialisation.
#include <nt/com.h>
#include <nt/file.h>
#include <plat/root.h>
#include <plat/text.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

namespace {

// Implements an in-process shell link object together with the small part of COM needed to create
// it. CoInitialize and CoUninitialize count per thread, and CoCreateInstance refuses to work while
// the calling thread's count is zero. The link keeps its properties in memory; Save writes them as
// a text file of Key=value lines and Load reads such a file back. Text goes through Escape on the
// way out and Unescape on the way in, so that line breaks inside a value can't break the format.
// The dirty flag is set by the setters and cleared by a successful Load or Save.
thread_local int tInitCount = 0;

std::u16string Text(LPCWSTR s) { return s ? std::u16string(plat::WideView(s)) : std::u16string(); }

// Cuts the text to fit and still terminates it: HELLO into a buffer of 4 gives HEL and a NUL. A
// cut isn't reported, the result is S_OK either way.
HRESULT CopyOut(const std::u16string& text, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return E_INVALIDARG;
  size_t n = std::min(text.size(), size_t(size - 1));
  std::copy(text.begin(), text.begin() + n, buffer);
  buffer[n] = 0;
  return S_OK;
}

std::string Escape(const std::u16string& value) {
  std::string in = plat::ToUtf8(value), out;
  static const char kHex[] = "0123456789ABCDEF";
  // The byte must be unsigned, or UTF-8 bytes from 0x80 up could turn into negative indexes into
  // kHex. Those bytes pass through unchanged, while a line feed becomes %0A and the percent sign
  // itself %25, which keeps the escaping reversible.
  for (unsigned char c : in) {
    if (c < 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(const std::string& in, std::u16string* value) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // Both digits must lie inside the string: in "%41" at i = 0 the test is 2 < 3 and gives the
    // byte 0x41, while "%4" fails. On failure the output value stays untouched.
    int hi = i + 2 < in.size() ? HexDigit(in[i + 1]) : -1;
    int lo = i + 2 < in.size() ? HexDigit(in[i + 2]) : -1;
    if (hi < 0 || lo < 0) return false;
    out += char(hi * 16 + lo);
    i += 2;
  }
  *value = plat::ToUtf16(out);
  return true;
}

class ShellLink final : public IShellLinkW, public IPersistFile {
 public:
  // IUnknown, answered for both faces.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    // IUnknown is answered with the IShellLinkW face whichever face is asked, because COM tells
    // objects apart by that pointer. The casts matter, since the two bases sit at different
    // addresses within the object.
    if (iid == IID_IUnknown || iid == IID_IShellLinkW) {
      *object = static_cast<IShellLinkW*>(this);
    } else if (iid == IID_IPersistFile) {
      *object = static_cast<IPersistFile*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetPath(LPWSTR file, int size) override { return CopyOut(path_, file, size); }
  HRESULT SetPath(LPCWSTR file) override { return Set(path_, file); }
  HRESULT GetDescription(LPWSTR text, int size) override { return CopyOut(description_, text, size); }
  HRESULT SetDescription(LPCWSTR text) override { return Set(description_, text); }
  HRESULT GetWorkingDirectory(LPWSTR dir, int size) override { return CopyOut(workingDirectory_, dir, size); }
  HRESULT SetWorkingDirectory(LPCWSTR dir) override { return Set(workingDirectory_, dir); }
  HRESULT GetArguments(LPWSTR args, int size) override { return CopyOut(arguments_, args, size); }
  HRESULT SetArguments(LPCWSTR args) override { return Set(arguments_, args); }
  HRESULT GetShowCmd(int* show) override {
    if (!show) return E_POINTER;
    *show = showCommand_;
    return S_OK;
  }
  HRESULT SetShowCmd(int show) override {
    showCommand_ = show;
    dirty_ = true;
    return S_OK;
  }
  HRESULT GetIconLocation(LPWSTR file, int size, int* index) override {
    if (!index) return E_POINTER;
    *index = iconIndex_;
    return CopyOut(iconFile_, file, size);
  }
  HRESULT SetIconLocation(LPCWSTR file, int index) override {
    iconIndex_ = index;
    return Set(iconFile_, file);
  }

  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_ShellLink;
    return S_OK;
  }
  HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT Load(LPCWSTR fileName, DWORD) override;
  HRESULT Save(LPCWSTR fileName, BOOL remember) override;
  HRESULT SaveCompleted(LPCWSTR) override { return S_OK; }
  // Hands out a copy that the caller frees with CoTaskMemFree. A link with no current file gives
  // S_FALSE and a null pointer.
  HRESULT GetCurFile(LPWSTR* fileName) override {
    if (!fileName) return E_POINTER;
    *fileName = nullptr;
    if (curFile_.empty()) return S_FALSE;
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((curFile_.size() + 1) * sizeof(WCHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::copy(curFile_.begin(), curFile_.end(), copy);
    copy[curFile_.size()] = 0;
    *fileName = copy;
    return S_OK;
  }

 private:
  HRESULT Set(std::u16string& field, LPCWSTR value) {
    field = Text(value);
    dirty_ = true;
    return S_OK;
  }
  std::string Serialised() const;

  // Starts at one for the creator, who must release that reference.
  std::atomic<ULONG> refs_{1};
  std::u16string path_, arguments_, workingDirectory_, description_, iconFile_, curFile_;
  int iconIndex_ = 0;
  int showCommand_ = 1;  // SW_SHOWNORMAL
  bool dirty_ = false;
};

std::string ShellLink::Serialised() const {
  std::ostringstream out;
  out << "[ShellLink]\r\n"
      << "Path=" << Escape(path_) << "\r\n"
      << "Arguments=" << Escape(arguments_) << "\r\n"
      << "WorkingDirectory=" << Escape(workingDirectory_) << "\r\n"
      << "Description=" << Escape(description_) << "\r\n"
      << "IconLocation=" << Escape(iconFile_) << "\r\n"
      << "IconIndex=" << iconIndex_ << "\r\n"
      << "ShowCommand=" << showCommand_ << "\r\n";
  return out.str();
}

// A null name saves to the current file, and fails if there is none. CREATE_ALWAYS empties an
// existing file first, so a failed write doesn't leave the old contents behind.
HRESULT ShellLink::Save(LPCWSTR fileName, BOOL remember) {
  LPCWSTR name = fileName ? fileName : (curFile_.empty() ? nullptr : curFile_.c_str());
  if (!name || !*name) return E_INVALIDARG;
  std::string data = Serialised();
  HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  DWORD written = 0;
  BOOL ok = WriteFile(file, data.data(), DWORD(data.size()), &written, nullptr) && written == data.size();
  // Read before CloseHandle, which may change the last error.
  DWORD error = ok ? NO_ERROR : GetLastError();
  CloseHandle(file);
  // A short write may come without an error code. Zero would turn into S_OK here, so it is
  // replaced by a write fault.
  if (!ok) return HRESULT_FROM_WIN32(error ? error : ERROR_WRITE_FAULT);
  if (fileName && remember) curFile_ = Text(fileName);
  dirty_ = false;
  return S_OK;
}

HRESULT ShellLink::Load(LPCWSTR fileName, DWORD) {
  if (!fileName || !*fileName) return E_INVALIDARG;
  std::string host;
  DWORD e = plat::path::ToHost(plat::WideView(fileName), &host);
  if (e != ERROR_SUCCESS) return HRESULT_FROM_WIN32(e);
  std::ifstream in(host, std::ios::binary);
  if (!in) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::string line;
  // A prefix test, because getline leaves the carriage return at the end of the header line.
  if (!std::getline(in, line) || line.rfind("[ShellLink]", 0) != 0) return E_FAIL;
  // Values are collected in a scratch link, so a bad escape halfway leaves this object as it was.
  // Keys absent from the file get the defaults of a new link instead of keeping old values.
  ShellLink read;
  while (std::getline(in, line)) {
    // Drops the line ending's own carriage return; one inside a value was written as %0D and isn't
    // affected.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Splitting at the first equals sign lets the value contain more of them, as in
    // Arguments=/a=b.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::u16string value;
    if (!Unescape(line.substr(eq + 1), &value)) return E_FAIL;
    if (key == "Path")
      read.path_ = value;
    else if (key == "Arguments")
      read.arguments_ = value;
    else if (key == "WorkingDirectory")
      read.workingDirectory_ = value;
    else if (key == "Description")
      read.description_ = value;
    else if (key == "IconLocation")
      read.iconFile_ = value;
    else if (key == "IconIndex")
      read.iconIndex_ = atoi(plat::ToUtf8(value).c_str());
    else if (key == "ShowCommand")
      read.showCommand_ = atoi(plat::ToUtf8(value).c_str());
  }
  path_ = read.path_;
  arguments_ = read.arguments_;
  workingDirectory_ = read.workingDirectory_;
  description_ = read.description_;
  iconFile_ = read.iconFile_;
  iconIndex_ = read.iconIndex_;
  showCommand_ = read.showCommand_;
  curFile_ = Text(fileName);
  dirty_ = false;
  return S_OK;
}

}  // namespace

// The first call on a thread gives S_OK and nested ones S_FALSE. Both raise the count, so each
// needs its own CoUninitialize.
HRESULT WINAPI CoInitialize(LPVOID) { return tInitCount++ == 0 ? S_OK : S_FALSE; }

void WINAPI CoUninitialize(void) {
  if (tInitCount > 0) --tInitCount;
}

void WINAPI OleUninitialize(void) { CoUninitialize(); }

HRESULT WINAPI CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (tInitCount == 0) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(clsid == CLSID_ShellLink) || !(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  auto* link = new (std::nothrow) ShellLink;
  if (!link) return E_OUTOFMEMORY;
  // A new link has one reference and a successful query adds a second, so the Release below leaves
  // the caller with one. If the interface is unknown, the same Release deletes the link.
  HRESULT hr = link->QueryInterface(iid, object);
  link->Release();
  return hr;
}

// A request for zero bytes still allocates one, so that null means a lack of memory.
LPVOID WINAPI CoTaskMemAlloc(SIZE_T size) { return malloc(size ? size : 1); }

void WINAPI CoTaskMemFree(LPVOID memory) { free(memory); }
