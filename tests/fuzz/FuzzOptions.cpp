// Sanitizer settings for the libFuzzer programs, linked into them only.
//
// AddressSanitizer keeps freed memory out of use for a while (256 MB by
// default) to catch late uses of it. A fuzz input allocates and frees the
// same few buffers thousands of times a second, so with that quarantine each
// one lands on memory the kernel has to fault in and zero afresh: that alone
// cost three quarters of the speed. A small quarantine still catches a use
// after free within one input, which is where the targets could have one.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4"; }
