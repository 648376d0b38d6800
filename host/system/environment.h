// The process's environment, read by every part of the host layer.
#pragma once

#include <cstdlib>

// The environment variable's value, or null.
inline const char* HostGetEnv(const char* name) { return std::getenv(name); }
