// The kernel services of the platform layer.
#pragma once

#include <nt/base.h>
#include <nt/sync.h>
#include <nt/time.h>
#include <nt/profile.h>
#include <nt/registry.h>
#include <nt/security.h>
