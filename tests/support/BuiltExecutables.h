#pragma once

// Where the build put the executables the tests start. Each test program that
// needs one gets its path from a small source the build writes for it (see
// qelm_test_executable_path in tests/CMakeLists.txt), not from a define: a
// define holding the clone's folder would differ in every compile of the
// program and its precompiled header, so no compile in a fresh clone could
// be taken from the cache.
extern const char* const QelmdumpPath;
extern const char* const QelmviewPath;
