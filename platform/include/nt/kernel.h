// The kernel services of the platform layer.
#pragma once

#include <nt/base.h>
#include <nt/module.h>
#include <nt/process.h>
#include <nt/sync.h>
#include <nt/time.h>
