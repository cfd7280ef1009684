// The component calls the system uses: per-thread initialisation, object
// creation by class, and the shell-link object with its persist-file face.
//
// The shell-link object is the only class. Its link file is UTF-8 text:
//   [ShellLink]
//   Path=<target program>
//   Arguments=<arguments>
//   WorkingDirectory=<folder>
//   Description=<text>
//   IconLocation=<icon file>
//   IconIndex=<decimal>
//   ShowCommand=<decimal SW_ value>
// with each line ending in "\r\n", and '%' and control characters in values
// written as %XX (two upper-case hex digits), so any value makes one line.
#pragma once

#include <nt/base.h>

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define HRESULT_FROM_WIN32(e) ((HRESULT)(e) <= 0 ? ((HRESULT)(e)) : ((HRESULT)(((e)&0x0000FFFF) | 0x80070000)))

#define CLSCTX_INPROC_SERVER 0x1

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

// Texts longer than a Get's buffer are cut to fit (with the NUL).
struct IShellLinkW : IUnknown {
  virtual HRESULT GetPath(LPWSTR file, int size) = 0;
  virtual HRESULT SetPath(LPCWSTR file) = 0;
  virtual HRESULT GetDescription(LPWSTR text, int size) = 0;
  virtual HRESULT SetDescription(LPCWSTR text) = 0;
  virtual HRESULT GetWorkingDirectory(LPWSTR dir, int size) = 0;
  virtual HRESULT SetWorkingDirectory(LPCWSTR dir) = 0;
  virtual HRESULT GetArguments(LPWSTR args, int size) = 0;
  virtual HRESULT SetArguments(LPCWSTR args) = 0;
  virtual HRESULT GetShowCmd(int* show) = 0;
  virtual HRESULT SetShowCmd(int show) = 0;
  virtual HRESULT GetIconLocation(LPWSTR file, int size, int* index) = 0;
  virtual HRESULT SetIconLocation(LPCWSTR file, int index) = 0;
};

// Save fails with the file error (HRESULT_FROM_WIN32) when the folder is
// missing; Load reads a link file of the form above.
struct IPersistFile : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(LPCWSTR fileName, DWORD mode) = 0;
  virtual HRESULT Save(LPCWSTR fileName, BOOL remember) = 0;
  virtual HRESULT SaveCompleted(LPCWSTR fileName) = 0;
  // The remembered file (null when none) in memory the caller frees with CoTaskMemFree.
  virtual HRESULT GetCurFile(LPWSTR* fileName) = 0;
};

// Per thread, counted: S_OK for the first call, S_FALSE for the next ones.
WINBASEAPI HRESULT WINAPI CoInitialize(LPVOID reserved);
WINBASEAPI void WINAPI CoUninitialize(void);
WINBASEAPI void WINAPI OleUninitialize(void);
// CO_E_NOTINITIALIZED on a thread that has not initialised; the shell-link
// class only, in-process, without aggregation.
WINBASEAPI HRESULT WINAPI CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object);
WINBASEAPI void WINAPI CoTaskMemFree(LPVOID memory);
WINBASEAPI LPVOID WINAPI CoTaskMemAlloc(SIZE_T size);
