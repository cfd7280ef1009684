// The kernel services of the platform layer.
#pragma once

#include <nt/base.h>
#include <nt/debug.h>
#include <nt/file.h>
#include <nt/memory.h>
#include <nt/module.h>
#include <nt/msgbox.h>
#include <nt/process.h>
#include <nt/resource.h>
#include <nt/strings.h>
#include <nt/sync.h>
#include <nt/sysinfo.h>
#include <nt/time.h>
#include <nt/profile.h>
#include <nt/registry.h>
#include <nt/security.h>
