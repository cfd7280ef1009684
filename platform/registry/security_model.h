// The security model behind the registry: identifiers, access lists, the
// caller's identity and privileges, and the descriptor byte forms.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <nt/security.h>

namespace plat::sec {

// A security identifier in its binary form.
using Sid = std::vector<uint8_t>;

Sid WellKnown(uint8_t authority, std::initializer_list<uint32_t> subs);
Sid Administrators();
Sid System();
Sid Everyone();
Sid AuthenticatedUsers();
// The identifier of an account name: the well-known ones by name, every other
// name a user of this machine (derived from the name, case-insensitively).
Sid AccountSid(std::u16string_view name);

// The identifier at p, at most avail bytes (size unknown: pass SIZE_MAX);
// false when it is not a valid identifier.
bool ReadSid(const uint8_t* p, size_t avail, Sid* out);

struct Ace {
  uint32_t mask;
  Sid sid;
};

// Owner and access list of a key. Without an access list everyone has every
// right; an empty one grants nothing (but the owner may still read and change
// the list).
struct Security {
  Sid owner;
  bool hasDacl = true;
  std::vector<Ace> dacl;
};

// Who is calling: the process's user and the groups it belongs to.
struct Caller {
  Sid user;
  std::vector<Sid> sids;  // user, Everyone, Authenticated Users, Administrators
  bool admin = false;
  bool takeOwnership = false;  // the privilege held and enabled
  bool restore = false;
  bool Has(const Sid& s) const;
  // The owner of keys this caller creates.
  Sid DefaultOwner() const;
};
Caller CurrentCaller();
// The rights every caller holds (Everyone, Authenticated Users): what this
// caller is granted, every caller is, so a check it passes needs no look at
// who is asking.
const Caller& AnyCaller();
// The rights a token handle of OpenProcessToken was opened with; false when
// the handle is no token.
bool TokenAccess(HANDLE token, DWORD* access);

// Generic rights mapped to key rights; MAXIMUM_ALLOWED and the WOW64 and
// synchronize flags dropped.
uint32_t MapKeyAccess(uint32_t access);
// The key rights the caller holds on an object of that security.
uint32_t Granted(const Security& s, const Caller& c);
// The rights to hand out for a request: ERROR_ACCESS_DENIED when any
// requested right is missing; MAXIMUM_ALLOWED gives all that are held.
DWORD CheckAccess(const Security& s, const Caller& c, uint32_t requested, uint32_t* granted);

// The self-relative descriptor of the parts named by `what`.
std::vector<uint8_t> SelfRelative(const Security& s, SECURITY_INFORMATION what);
// The owner and access list of a descriptor in either form. Fields it does
// not carry stay unset (flags false).
struct Parsed {
  bool hasOwner = false;
  Sid owner;
  bool daclPresent = false;
  bool hasDacl = false;  // false with daclPresent: a null list (all access)
  std::vector<Ace> dacl;
};
DWORD ParseDescriptor(const void* descriptor, Parsed* out);

// Privileges of the process: known names and their values, held by
// administrators (or everybody, for the few an ordinary user has).
bool PrivilegeByName(std::u16string_view name, LUID* luid);
bool PrivilegeHeld(uint32_t luid);
bool PrivilegeEnabled(uint32_t luid);
// Returns the former enabled state.
bool SetPrivilegeEnabled(uint32_t luid, bool enabled);
std::vector<uint32_t> HeldPrivileges();

}  // namespace plat::sec
