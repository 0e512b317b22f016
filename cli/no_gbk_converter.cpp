// Preloaded into velmora-clean by the tests: a system whose iconv knows no code page 936, as a stripped or
// musl-based one may be.
#include <dlfcn.h>
#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace {

bool namesGbk(const char* code) {
    return std::strstr(code, "936") || std::strstr(code, "GBK") || std::strstr(code, "gbk") ||
           std::strstr(code, "GB18030") || std::strstr(code, "GB2312");
}

}  // namespace

extern "C" iconv_t iconv_open(const char* to, const char* from) {
    if (namesGbk(to) || namesGbk(from)) {
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    using Open = iconv_t (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "iconv_open"));
    return real ? real(to, from) : reinterpret_cast<iconv_t>(-1);
}
