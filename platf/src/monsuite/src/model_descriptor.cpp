/*
 * Finds the fixed values of a printer model by its model code in a constant table.
 */
#include "model_descriptor.h"

#include <iterator>

namespace statmon {
namespace {

constexpr uint32_t kQueryFailed = 0x16041C21;
constexpr uint32_t kRegistrationFailed = 0x26041A20;

// The values are matched to the fields by position, so a row must follow the field order of
// ModelDescriptor. The codes have gaps: 18, 23 and 24 have no row.
constexpr ModelDescriptor kDescriptors[] = {
    {13, 202, 203, 1, 0xB0000, 0xA0000, kQueryFailed, 1, 1, kRegistrationFailed},
    {14, 202, 203, 1, 0xB0000, 0xA0000, kQueryFailed, 1, 1, kRegistrationFailed},
    {15, 202, 203, 1, 0xE0000, 0xD0000, kQueryFailed, 1, 1, kRegistrationFailed},
    {16, 208, 209, 1, 0x110000, 0x100000, kQueryFailed, 2, 1, kRegistrationFailed},
    {17, 208, 209, 1, 0x140000, 0x130000, kQueryFailed, 1, 1, kRegistrationFailed},
    {19, 208, 209, 1, 0x140000, 0x130000, kQueryFailed, 1, 1, kRegistrationFailed},
    {20, 202, 203, 1, 0xE0000, 0xD0000, kQueryFailed, 1, 1, kRegistrationFailed},
    {21, 208, 209, 1, 0x1F0000, 0x1E0000, 0x162F1C21, 2, 1, 0x262F1A20},
    {22, 208, 209, 1, 0x260000, 0x250000, kQueryFailed, 2, 1, kRegistrationFailed},
    {25, 208, 209, 1, 0x140000, 0x130000, kQueryFailed, 1, 1, kRegistrationFailed},
};

}  // namespace

// Returns null for a code without a row, so callers must test the result. The pointer refers to
// static storage and is not to be freed.
const ModelDescriptor* FindModelDescriptor(int32_t modelCode) {
  for (const ModelDescriptor& d : kDescriptors)
    if (d.modelCode == modelCode) return &d;
  return nullptr;
}

}  // namespace statmon
