// Resource calls over the container a module carries under the exported
// symbol `brevant_resources`. The symbol is looked up in the module and must
// belong to it (dlsym also searches the module's dependencies), and its ELF
// size bounds the container.
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <string>

#include <nt/kernel.h>
#include <plat/module.h>

#include "resource_container.h"

namespace res = plat::resource;

namespace {

constexpr uint32_t kProgramHandle = 0x00400000;
constexpr char kSymbol[] = "brevant_resources";
constexpr uint16_t kNeutral = 0;
constexpr uint16_t kStringType = 6;
constexpr int kStringsPerBlock = 16;

// A null module stands for the program itself, so both spellings lead to the same handle value and
// Owns can compare them.
uint32_t ModuleValue(HMODULE module) {
  uint32_t v = HandleToUlong(module);
  return v ? v : kProgramHandle;
}

// Opens a view over the module's own bytes without copying them, so entry data is usable only
// while the module stays loaded.
bool ContainerOf(uint32_t module, res::Container* out) {
  void* native = plat::module::NativeHandle(HandleFrom32<HMODULE>(module));
  if (!native) return false;
  link_map* own = nullptr;
  if (dlinfo(native, RTLD_DI_LINKMAP, &own) != 0) return false;
  void* symbol = dlsym(native, kSymbol);
  if (!symbol) return false;
  Dl_info info;
  link_map* holder = nullptr;
  void* entryPtr = nullptr;
  // One dladdr1 call returns one kind of extra information, hence two calls. This one finds the
  // object that holds the symbol; a different link map means dlsym found it in a dependency. The
  // next fetches the ELF symbol for its size.
  if (!dladdr1(symbol, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) || holder != own) return false;
  if (!dladdr1(symbol, &info, &entryPtr, RTLD_DL_SYMENT) || !entryPtr) return false;
  const auto* entry = static_cast<const ElfW(Sym)*>(entryPtr);
  return out->Open(static_cast<const uint8_t*>(symbol), entry->st_size);
}

res::Key KeyOf(LPCWSTR name) {
  // A numeric id travels in the pointer value itself and must not be dereferenced. For a real name
  // the key is a view of the caller's string, which has to outlive the search.
  if (IS_INTRESOURCE(name)) return res::Key{true, WORD(reinterpret_cast<ULONG_PTR>(name)), {}};
  return res::Key{false, 0, std::u16string_view(name)};
}

HRSRC Find(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, bool exact) {
  if (!type || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint32_t m = ModuleValue(module);
  res::Container c;
  if (!ContainerOf(m, &c)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  int64_t index = c.Find(KeyOf(type), KeyOf(name), language, exact);
  if (index < 0) {
    SetLastError(exact ? ERROR_RESOURCE_LANG_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The handle packs the module and the entry number plus one: index 2 in module 0x00400000 gives
  // 0x00400003. This needs module values whose low 16 bits are zero. The added one keeps the first
  // entry distinct from the module handle, and kMaxEntries keeps the sum within 16 bits.
  return HandleFrom32<HRSRC>(m + uint32_t(index) + 1);
}

// The entry a resource handle names, in the module it belongs to.
bool EntryOf(uint32_t handle, res::Entry* out) {
  // Takes apart what Find packed. The low half counts from one, so 0 names no entry and a value
  // equal to count() is still the last one.
  uint32_t index = handle & 0xFFFF;
  res::Container c;
  if (index == 0 || !ContainerOf(handle & 0xFFFF0000u, &c) || index > c.count()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  *out = c.At(index - 1);
  return true;
}

bool Owns(HMODULE module, HRSRC resource) {
  return resource && (HandleToUlong(resource) & 0xFFFF0000u) == ModuleValue(module);
}

std::u16string Widen(LPCSTR text) {
  // With a length of -1 the count includes the terminator, which the final resize removes. A
  // failed conversion leaves one placeholder character, so the result is then empty.
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::u16string wide(size_t(n > 0 ? n : 1), u'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
  wide.resize(wide.size() - 1);
  return wide;
}

// A string of a string-table block: its characters and length, or false.
bool StringOf(HINSTANCE module, UINT id, const uint8_t** chars, uint16_t* length) {
  // Strings are stored in blocks of 16, and block numbers start at 1. Id 37 is in block (37 >> 4)
  // + 1 = 3, at position 37 & 15 = 5.
  HRSRC r = Find(module, MAKEINTRESOURCEW(kStringType), MAKEINTRESOURCEW((id >> 4) + 1), kNeutral, false);
  res::Entry e;
  if (!r || !EntryOf(HandleToUlong(r), &e)) return false;
  size_t at = 0;
  for (UINT i = 0; i < kStringsPerBlock; ++i) {
    // A block is a run of strings, each a 16-bit length followed by that many 16-bit characters,
    // so reaching position 5 means stepping over the five before it. Both the length and the
    // characters are checked against the entry size before use.
    if (at + 2 > e.size) break;
    uint16_t n = uint16_t(e.data[at] | e.data[at + 1] << 8);
    if (at + 2 + size_t(n) * 2 > e.size) break;
    if (i == (id & 15)) {
      // A length of zero marks an unused position, so it is reported as not found.
      if (n == 0) break;
      *chars = e.data + at + 2;
      *length = n;
      return true;
    }
    at += 2 + size_t(n) * 2;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return false;
}

}  // namespace

HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  return Find(module, type, name, kNeutral, false);
}

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  std::u16string wideName, wideType;
  LPCWSTR n = reinterpret_cast<LPCWSTR>(name);
  LPCWSTR t = reinterpret_cast<LPCWSTR>(type);
  // The converted strings are declared outside the conditions because n and t point into them
  // until Find returns. Numeric ids pass through unconverted.
  if (name && !IS_INTRESOURCE(name)) n = (wideName = Widen(name)).c_str();
  if (type && !IS_INTRESOURCE(type)) t = (wideType = Widen(type)).c_str();
  return Find(module, t, n, kNeutral, false);
}

HRSRC WINAPI FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  // A specific language must match exactly, while neutral may fall back to the first entry in
  // another language.
  return Find(module, type, name, language, language != kNeutral);
}

DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
  res::Entry e;
  if (!Owns(module, resource) || !EntryOf(HandleToUlong(resource), &e)) return 0;
  return e.size;
}

HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
  res::Entry e;
  if (!Owns(module, resource) || !EntryOf(HandleToUlong(resource), &e)) return nullptr;
  // Nothing is loaded or allocated: the same value goes back once it is checked, and LockResource
  // decodes it again to reach the bytes.
  return UlongToHandle(HandleToUlong(resource));
}

LPVOID WINAPI LockResource(HGLOBAL loaded) {
  res::Entry e;
  if (!loaded || !EntryOf(HandleToUlong(loaded), &e)) return nullptr;
  return const_cast<uint8_t*>(e.data);
}

BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

// The text of string id for a LoadString call, whose buffer starts empty;
// false when there is none or the buffer cannot take a terminator.
template <typename Ch>
bool StringFor(HINSTANCE module, UINT id, Ch* buffer, int size, std::u16string* text) {
  if (!buffer || size < 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  buffer[0] = 0;
  const uint8_t* chars = nullptr;
  uint16_t length = 0;
  if (!StringOf(module, id, &chars, &length)) return false;
  text->resize(length);
  // Characters are put together from single bytes because their position in the container need not
  // be aligned for char16_t.
  for (uint16_t i = 0; i < length; ++i) (*text)[i] = char16_t(chars[2 * i] | chars[2 * i + 1] << 8);
  return true;
}

int WINAPI LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size) {
  std::u16string text;
  if (!StringFor(module, id, buffer, size, &text)) return 0;
  // Text that is too long is cut to leave room for the terminator: with size 4, ten characters
  // become three plus the zero.
  int n = int(text.size()) < size - 1 ? int(text.size()) : size - 1;
  std::copy(text.begin(), text.begin() + n, buffer);
  buffer[n] = 0;
  return n;
}

int WINAPI LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size) {
  std::u16string text;
  if (!StringFor(module, id, buffer, size, &text)) return 0;
  // As many whole characters as fit before the terminator.
  int n = 0;
  for (char16_t c : text) {
    char one[4];
    int k = WideCharToMultiByte(CP_ACP, 0, &c, 1, one, sizeof one, nullptr, nullptr);
    // With size 4 there are three bytes for text, so after two single-byte characters a two-byte
    // one is left out whole instead of being split.
    if (k <= 0 || n + k > size - 1) break;
    for (int j = 0; j < k; ++j) buffer[n++] = one[j];
  }
  buffer[n] = 0;
  return n;
}
