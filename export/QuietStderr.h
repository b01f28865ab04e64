#pragma once
// libxlsxwriter prints its own "[ERROR] ..." lines on stderr before it
// returns an error; the exports report the error themselves, in one line,
// so stderr is quiet while the library works on the disk.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace qelm {

class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }

private:
    int saved_ = -1;
};

}  // namespace qelm
