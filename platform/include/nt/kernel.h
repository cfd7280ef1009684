// The kernel services of the platform layer.
#pragma once

#include <nt/base.h>
#include <nt/file.h>
#include <nt/memory.h>
#include <nt/sync.h>
#include <nt/time.h>
#include <nt/sysinfo.h>
#include <nt/strings.h>
#include <nt/debug.h>
#include <nt/msgbox.h>
