// What a token tells about the caller: its user and groups, from the same
// model of the caller that the registry checks access with, so the
// administrator test and the access checks always agree.
#include <cstring>
#include <vector>

#include <nt/kernel.h>
#include <nt/security.h>

#include "../registry/security_model.h"

namespace {

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The entries' array, then the identifiers they point to, in one block.
DWORD Layout(const std::vector<plat::sec::Sid>& sids, size_t head, size_t* sidsAt) {
  // With 8-byte pointers an entry takes 16 bytes, so two groups of 12 and 16 bytes after a head of
  // 8 put sidsAt at 40 and the total at 68.
  size_t n = head + sids.size() * sizeof(SID_AND_ATTRIBUTES);
  *sidsAt = n;
  for (auto& s : sids) n += s.size();
  return DWORD(n);
}

BOOL Write(const std::vector<plat::sec::Sid>& sids, DWORD attributes, bool withCount, LPVOID info, DWORD length,
           PDWORD returnLength) {
  const size_t head = withCount ? offsetof(TOKEN_GROUPS, Groups) : 0;
  size_t sidsAt = 0;
  const DWORD need = Layout(sids, head, &sidsAt);
  // The needed size goes out before the buffer is judged, so a caller can ask with a null buffer,
  // allocate that many bytes and call again.
  if (returnLength) *returnLength = need;
  if (!info || length < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
  auto* base = static_cast<uint8_t*>(info);
  if (withCount) {
    const DWORD count = DWORD(sids.size());
    std::memcpy(base, &count, sizeof count);
  }
  size_t at = sidsAt;
  for (size_t i = 0; i < sids.size(); ++i) {
    std::memcpy(base + at, sids[i].data(), sids[i].size());
    // The pointers lead into the caller's own buffer, so the result holds only at that address; a
    // byte copy elsewhere still points back here.
    SID_AND_ATTRIBUTES entry{base + at, attributes};
    std::memcpy(base + head + i * sizeof entry, &entry, sizeof entry);
    at += sids[i].size();
  }
  return TRUE;
}

}  // namespace

// No thread has a token of its own here: the current thread gets ERROR_NO_TOKEN, on which callers
// usually turn to the process token, and other handle values are refused as invalid.
BOOL WINAPI OpenThreadToken(HANDLE thread, DWORD, BOOL, PHANDLE token) {
  if (!token) return Fail(ERROR_INVALID_PARAMETER);
  *token = nullptr;
  if (thread != GetCurrentThread()) return Fail(ERROR_INVALID_HANDLE);
  return Fail(ERROR_NO_TOKEN);
}

BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info, DWORD length,
                                PDWORD returnLength) {
  DWORD access = 0;
  if (!plat::sec::TokenAccess(token, &access)) return Fail(ERROR_INVALID_HANDLE);
  if (!(access & TOKEN_QUERY)) return Fail(ERROR_ACCESS_DENIED);
  // The token only has to be valid and opened with TOKEN_QUERY; what is reported comes from the
  // current caller, not from the token.
  const plat::sec::Caller caller = plat::sec::CurrentCaller();
  switch (infoClass) {
    case TokenUser:
      return Write({caller.user}, 0, false, info, length, returnLength);
    case TokenGroups: {
      std::vector<plat::sec::Sid> groups;
      for (auto& s : caller.sids)
        if (s != caller.user) groups.push_back(s);
      return Write(groups, SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED, true, info, length,
                   returnLength);
    }
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
}
